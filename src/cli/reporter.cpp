/*
 * Sends messages and the progress line to standard error and results to standard output, and keeps
 * the two from running into each other on a terminal. Messages about a path go through Print,
 * which adds them to a reserved place, queues them or writes them at once. Results gather in
 * `pending_` until FlushOutput writes them, and both routes erase the progress line before they
 * write. When standard output fails, that is told once as a failure of the run and later results
 * are dropped.
 */
#include "cli/reporter.h"

#include <cstdio>

#include "cli/json.h"
#include "cli/messages.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

constexpr const char* kProgram = "lorvex-convert";
// Work above either of these shows the progress line.
constexpr std::uint64_t kProgressFiles = 100;
constexpr std::uint64_t kProgressBytes = 32u << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Lines for standard output are gathered up to this size.
constexpr std::size_t kOutputBlock = 64 * 1024;

// Bytes over 2^20, per second when `seconds` is given, with one decimal: 3145728 bytes over 2
// seconds give "1.5".
std::string Mebibytes(std::uint64_t bytes, double seconds = 1.0) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1u << 20) / seconds);
  return text;
}

}  // namespace

Reporter::Reporter(bool quiet, bool verbose, bool progressAllowed)
    : quiet_(quiet),
      verbose_(verbose),
      progressAllowed_(progressAllowed && !quiet),
      outputIsTerminal_(replace::StandardOutputIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

std::string Reporter::Line(const std::string& path, const std::string& text) {
  return std::string(kProgram) + ": " + EscapedName(path) + ": " + text + "\n";
}

void Reporter::Print(const std::string& path, const std::string& text) {
  // Filling goes before the callback and the queue. Lines are appended, so one file can have
  // several in its place.
  if (filling_) {
    held_.at(*filling_) += Line(path, text);
    return;
  }
  BeforeTelling();
  if (holding_) {
    held_.push_back(Line(path, text));
    return;
  }
  ClearProgress();
  const std::string line = Line(path, text);
  replace::WriteStandardErrorText(line);
}

std::size_t Reporter::Reserve() {
  // Holding starts here as well, so that a message told after this queues behind the empty place
  // instead of overtaking it.
  holding_ = true;
  held_.emplace_back();
  return held_.size() - 1;
}

void Reporter::Release() {
  holding_ = false;
  std::string all;
  for (const std::string& line : held_) all += line;
  // This ends the places that Reserve() gave out: an index from before must not be filled
  // afterwards.
  held_.clear();
  if (all.empty()) return;
  ClearProgress();
  replace::WriteStandardErrorText(all);
}

void Reporter::Fail(const std::string& path, const std::string& text, bool recorded) {
  BeforeTelling();
  failed_ = true;
  ++failures_;
  // The record joins standard output now, even when Print holds the message back for its place.
  if (recordFailures_ && !recorded) Output(ErrorJson(path, text));
  Print(path, text);
}

void Reporter::Fail(const std::string& path, const replace::Failure& failure) {
  // What a walk passes over is no failure, unless it left something behind.
  if (failure.what == replace::Refusal::PassedOver && failure.leftover.empty()) return;
  Fail(path, FailureText(failure));
}

void Reporter::Summary(const std::string& text) {
  // Written directly, neither held nor clearing the progress line, so it belongs after Release()
  // and EndProgress().
  if (!quiet_) Error(std::string(kProgram) + ": " + text + "\n");
}

void Reporter::Note(const std::string& path, const std::string& text) {
  if (!quiet_) Print(path, text);
}

void Reporter::Verbose(const std::string& path, const std::string& text) {
  if (verbose_ && !quiet_) Print(path, text);
}

void Reporter::Output(const std::string& line) { OutputText(line + "\n"); }

void Reporter::OutputText(const std::string& text) {
  BeforeTelling();
  if (outputFailed_) return;
  pending_ += text;
  if (outputIsTerminal_ || pending_.size() >= kOutputBlock) FlushOutput();
}

void Reporter::FlushOutput() {
  if (pending_.empty()) return;
  ClearProgress();
  try {
    replace::WriteStandardOutputText(pending_, outputForm_);
  } catch (const replace::OutputFailure& error) {
    OutputFailed(error.Code());
  }
  pending_.clear();
}

void Reporter::CloseOutput() {
  FlushOutput();
  if (outputFailed_) return;
  if (const int error = replace::CloseStandardOutput()) OutputFailed(error);
}

void Reporter::OutputFailed(int code) {
  if (outputFailed_) return;
  // Set before Fail is called: with records on, Fail calls Output, which must find the flag and
  // drop the record rather than write to the failed stream again.
  outputFailed_ = true;
  pending_.clear();
  Fail(CliTextOf(CliText::StandardOutput), replace::SystemErrorText(code));
}

void Reporter::Error(const std::string& text) { replace::WriteStandardErrorText(text); }

void Reporter::BytesRead(std::uint64_t bytes) {
  bytes_ += bytes;
  UpdateProgress();
}

void Reporter::FileDone() {
  ++files_;
  UpdateProgress();
}

void Reporter::UpdateProgress() {
  if (!progressAllowed_ || (files_ <= kProgressFiles && bytes_ <= kProgressBytes)) return;
  const auto now = std::chrono::steady_clock::now();
  // A line on the screen is redrawn at most every 100 ms; after a message has cleared it, the next
  // update draws it at once.
  if (shownWidth_ != 0 && now - lastDrawn_ < kProgressInterval) return;
  lastDrawn_ = now;
  // The floor keeps the rate from dividing by zero right after the start.
  const double seconds = std::max(0.001, std::chrono::duration<double>(now - start_).count());
  std::string line = CliTextWith(
      CliText::Progress, {std::to_string(files_), Mebibytes(bytes_), Mebibytes(bytes_, seconds)});
  const std::size_t width = line.size();
  // A shorter line than the one before must cover all of it.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  line = "\r" + line;
  // Gathered results go first. Writing them clears the old line, so the new one is drawn below
  // them.
  FlushOutput();
  replace::WriteStandardErrorText(line);
  // The width without its padding, since the spaces leave nothing to cover: after 40 and then 37,
  // 37 is kept. It is at least 1 because 0 means that no line is shown.
  shownWidth_ = std::max<std::size_t>(width, 1);
}

void Reporter::ClearProgress() {
  if (shownWidth_ == 0) return;
  const std::string blank = "\r" + std::string(shownWidth_, ' ') + "\r";
  replace::WriteStandardErrorText(blank);
  shownWidth_ = 0;
}

void Reporter::EndProgress() {
  if (shownWidth_ == 0) return;
  // Redraw the final figures, then leave the line.
  lastDrawn_ = {};
  UpdateProgress();
  replace::WriteStandardErrorText("\n");
  // The cursor is on a fresh row now, so a later message must not try to blank the finished line.
  shownWidth_ = 0;
}

}  // namespace lorvex::cli
