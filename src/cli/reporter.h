// Where and when lorvex-convert's words go: messages on standard error, one
// line each and in the order of the files, the lines or records on standard
// output, and the progress line. What the words are is the outputs' and
// messages.cpp's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/replace.h"
#include "streams/console.h"

namespace lorvex::cli {

class Reporter {
 public:
  Reporter(bool quiet, bool verbose, bool progressAllowed);

  // With --json: standard output is records, in UTF-8 wherever it goes, and
  // each failure is also one, so that every file named is in the records.
  void OutputRecords() {
    recordFailures_ = true;
    outputForm_ = replace::TextForm::Record;
  }

  // A failure: printed, and the exit status becomes 2. `recorded`: its JSON
  // record is already out.
  void Fail(const std::string& path, const std::string& text, bool recorded = false);
  void Fail(const std::string& path, const replace::Failure& failure);
  // Worth knowing but no failure; not with -q.
  void Note(const std::string& path, const std::string& text);
  // The run's last line; not with -q.
  void Summary(const std::string& text);
  // Only with -v.
  void Verbose(const std::string& path, const std::string& text);
  // A line on standard output; one at a time on a terminal, else gathered.
  void Output(const std::string& line);
  // Text that ends in a line break, on standard output.
  void OutputText(const std::string& text);
  // Writes what is gathered and closes standard output; a failure of it is
  // told and fails the run.
  void CloseOutput();
  // Standard output failed with this error: told once, and the run fails.
  void OutputFailed(int code);
  bool OutputFailedAlready() const noexcept { return outputFailed_; }
  // Text as it is on standard error, for what the options parser says.
  static void Error(const std::string& text);

  // While files wait for their replacement, the lines on standard error wait
  // too, so that they come in the order of the files. Reserve() keeps the
  // place of a waiting file's lines; what is told between Fill(place) and
  // Filled() goes there; Release() prints them all.
  void Hold() { holding_ = true; }
  std::size_t Reserve();
  void Fill(std::size_t place) { filling_ = place; }
  void Filled() { filling_.reset(); }
  void Release();

  // Called before anything is told: what the files met before have to say
  // comes first.
  void OnTelling(std::function<void()> before) { before_ = std::move(before); }

  void BytesRead(std::uint64_t bytes);
  void FileDone();
  // Clears the progress line, for the end of the run.
  void EndProgress();

  bool Failed() const noexcept { return failed_; }
  // How many failures were told, those filled in after a commit too.
  std::uint64_t Failures() const noexcept { return failures_; }

 private:
  static std::string Line(const std::string& path, const std::string& text);
  void Print(const std::string& path, const std::string& text);
  void UpdateProgress();
  void ClearProgress();
  void FlushOutput();
  void BeforeTelling() {
    if (before_ && !filling_) before_();
  }

  bool quiet_;
  bool verbose_;
  bool progressAllowed_;
  bool failed_ = false;
  std::uint64_t failures_ = 0;
  bool recordFailures_ = false;
  replace::TextForm outputForm_ = replace::TextForm::Shown;
  bool holding_ = false;
  std::optional<std::size_t> filling_;  // the held place that lines go to
  bool outputFailed_ = false;
  bool outputIsTerminal_;
  std::string pending_;  // for standard output
  std::vector<std::string> held_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_{};
  std::function<void()> before_;
  std::size_t shownWidth_ = 0;  // of the progress line on the screen; 0 when none
};

}  // namespace lorvex::cli
