// The command line of lorvex-convert.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lorvex::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitWouldChange = 1;
inline constexpr int kExitFailed = 2;

struct Options {
  std::string codePage;  // "932", "none", or empty for the system's own
  bool recursive = false;
  bool check = false;
  bool info = false;
  bool json = false;
  bool force = false;
  bool keepDate = false;
  bool keepLfAfterLeadByte = false;
  bool noAddEol = false;
  bool keepLoneCr = false;
  bool oneFileSystem = false;
  bool quiet = false;
  bool verbose = false;
  double lockTimeoutSeconds = 10;
  unsigned jobs = 1;        // threads that convert; ParseOptions sets the default
  std::string to = "crlf";  // the target where no rule speaks: "crlf" or "lf"
  bool noRules = false;
  bool noIgnore = false;
  bool staged = false;       // --check of git's index
  bool listChanged = false;  // each converted file's name on standard output
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  std::string files0From;          // a file of NUL-separated names; "-": standard input
  std::vector<std::string> paths;  // empty, or "-" alone: standard input

  bool Filter() const {
    return !staged && files0From.empty() &&
           (paths.empty() || (paths.size() == 1 && paths[0] == "-"));
  }
};

// Fills `options`; answers with an exit code when the program should end at
// once (--help, --version, or a usage error). What is then to be printed is
// in `out` for standard output and `err` for standard error.
std::optional<int> ParseOptions(int argc, char** argv, Options& options, std::string& out,
                                std::string& err);

// What --help prints: the options laid out from the language's table, in
// 80 columns.
std::string HelpText();

// How many columns `utf8` takes on a terminal: two for a wide character
// (CJK, kana, full-width forms), one for any other.
std::size_t DisplayWidth(const std::string& utf8);

}  // namespace lorvex::cli
