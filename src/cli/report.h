// What lorvex-convert tells: messages on standard error, one line each, the
// --check and --info lines on standard output, and the progress line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/stream_conversion.h"
#include "files/replace.h"
#include "rules/repository_rules.h"
#include "streams/console.h"

namespace lorvex::cli {

// Control bytes as \n, \t, \r or \xHH, so that a name is always one line;
// on POSIX a backslash as \\, so that the escaping can be undone. (A
// Windows name holds no control byte, and its backslashes are separators.)
std::string EscapedName(const std::string& name);

// A JSON string, quotes included, of valid UTF-8.
std::string JsonString(const std::string& utf8);

// The "path" field of a JSON object, and where the name is not valid UTF-8
// (or on Windows not valid in the code page) a "pathBase64" field after it
// with the name's own bytes: "path" then shows each invalid byte as U+FFFD.
std::string JsonPath(const std::string& path);

// One --info line and its JSON form; `rule`: the file's target and the rule
// that set it.
std::string InfoLine(const std::string& path, const TextReport& report,
                     const rules::FileRule& rule);
std::string InfoJson(const std::string& path, const TextReport& report,
                     const rules::FileRule& rule);
std::string CheckJson(const std::string& path, const TextReport& report,
                      const rules::FileRule& rule);
// The --check record of a file that the rules leave alone.
std::string LeftAloneJson(const std::string& path, const rules::FileRule& rule);

// What --check says of a file that would change, the counts that are not
// zero: "PATH:LINE: N lone LF, N lone CR[, no line break at the end][, EOF
// ...]", or towards LF "N CR LF, N lone CR".
std::string CheckLine(const std::string& path, const TextReport& report,
                      rules::Target target = rules::Target::CrLf);

// Why the rules leave a file alone: "binary (.gitattributes:3)".
std::string LeftAloneText(const rules::FileRule& rule);
// "file:line" of the rule that set a target; "-" when none did.
std::string RuleName(const rules::Origin& origin);

// The JSON record of a file that failed, and the field that a record gains
// when its file fails.
std::string ErrorJson(const std::string& path, const std::string& message);
std::string WithErrorField(std::string record, const std::string& message);

// What -v says of a converted or unchanged file.
std::string ChangeSummary(const TextReport& report, rules::Target target = rules::Target::CrLf);

// The line at the end of a run over several files: the counts that are not
// zero.
struct RunCounts {
  std::uint64_t converted = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t leftAlone = 0;  // by the rules, or as binary
  std::uint64_t failed = 0;
  std::uint64_t Files() const noexcept { return converted + unchanged + leftAlone + failed; }
};
std::string SummaryText(const RunCounts& counts);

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
  // place of a waiting file's line; Fill* puts the line there when the file's
  // fate is known; Release() prints them all.
  void Hold() { holding_ = true; }
  std::size_t Reserve();
  void FillFail(std::size_t place, const std::string& path, const std::string& text);
  void FillVerbose(std::size_t place, const std::string& path, const std::string& text);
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
    if (before_) before_();
  }

  bool quiet_;
  bool verbose_;
  bool progressAllowed_;
  bool failed_ = false;
  std::uint64_t failures_ = 0;
  bool recordFailures_ = false;
  replace::TextForm outputForm_ = replace::TextForm::Shown;
  bool holding_ = false;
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

std::string FailureText(const replace::Failure& failure);

}  // namespace lorvex::cli
