// What lorvex-convert says of itself: --help in 80 columns with every option
// it takes, and usage errors in its own words, naming the option.
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

// The options the program takes; each must be in --help, and each that
// --help lists must be one of these.
const char* const kOptions[] = {
    "--codepage",     "--force",      "--keep-lf-after-lead-byte",
    "--keep-lone-cr", "--no-add-eol", "--keep-date",
    "--lock-timeout", "--recursive",  "--one-file-system",
    "--include",      "--exclude",    "--files0-from",
    "--check",        "--info",       "--json",
    "--quiet",        "--verbose",    "--help",
    "--version",      "--to",         "--no-rules",
    "--no-ignore",    "--staged",     "--list-changed",
    "--jobs",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Columns on a terminal. Shift-JIS, which the Windows tests see under code
// page 932, takes a column per byte; POSIX has only ASCII here.
std::size_t Columns(const std::string& line) { return line.size(); }

TEST_F(CliTest, HelpFitsEightyColumnsAndListsEveryOption) {
  const ProgramResult help = RunConverter({"--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_EQ(help.err, "");
  const std::vector<std::string> lines = Lines(help.out);
  ASSERT_GE(lines.size(), 20u) << help.out;
  EXPECT_LE(lines.size(), 45u) << "one line per option";
  for (const std::string& line : lines) EXPECT_LE(Columns(line), 80u) << line;
  // Every option the help lists is taken by the parser, with a value where
  // it shows one.
  const std::map<std::string, std::string> samples = {{"932|none", "932"}, {"SECONDS", "0.5"},
                                                      {"GLOB", "*.txt"},   {"FILE", "-"},
                                                      {"crlf|lf", "lf"},   {"N", "2"}};
  std::vector<std::string> listed;
  for (const std::string& line : lines) {
    // An option's row: indented, and a dash first.
    const std::size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || line[first] != '-') continue;
    const std::size_t at = line.find("--");
    const std::size_t end = line.find_first_of(" =", at);
    const std::string option = line.substr(at, end - at);
    if (option.size() <= 2) continue;
    listed.push_back(option);
    std::vector<std::string> args = {option};
    if (end != std::string::npos && line[end] == '=') {
      const std::string value = line.substr(end + 1, line.find(' ', end) - end - 1);
      ASSERT_TRUE(samples.count(value)) << value;
      args.push_back(samples.at(value));
    }
    // --version ends the run once the arguments are parsed.
    if (option != "--help") args.push_back("--version");
    EXPECT_EQ(RunConverter(args).exitCode, 0) << line;
  }
  for (const char* option : kOptions) {
    EXPECT_EQ(std::count(listed.begin(), listed.end(), option), 1) << option;
  }
  EXPECT_EQ(listed.size(), std::size(kOptions)) << help.out;
#ifndef _WIN32
  EXPECT_EQ(lines[0], "Usage: lorvex-convert [OPTION]... [PATH]...");
  EXPECT_EQ(help.out.find("Exit status: 0 done"), help.out.rfind("Exit status"));
  EXPECT_NE(help.out.find("\n  -r, --recursive "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n      --check "), std::string::npos) << help.out;
#else
  // 使い方: lorvex-convert, and 終了コード
  EXPECT_EQ(lines[0].rfind("\x8Eg\x82\xA2\x95\xFB: lorvex-convert", 0), 0u) << lines[0];
  EXPECT_NE(help.out.find("\x8FI\x97\xB9\x83R\x81[\x83h"), std::string::npos);
#endif
  // None of the argument parser's own words.
  for (const char* foreign : {"Excludes", "OPTIONS", "TEXT", "Positionals", "[Option"}) {
    EXPECT_EQ(help.out.find(foreign), std::string::npos) << foreign;
  }
}

struct UsageCase {
  std::vector<std::string> args;
  const char* option;  // what the message must name
  const char* english;
};

TEST_F(CliTest, UsageErrorsNameTheOptionInOurWords) {
  const UsageCase cases[] = {
      {{"--bogus"}, "--bogus", "unknown option --bogus"},
      {{"-Z"}, "-Z", "unknown option -Z"},
      {{"--check", "--info"}, "--info", "--check and --info cannot be used together"},
      {{"-q", "-v"}, "--verbose", "--quiet and --verbose cannot be used together"},
      {{"--codepage", "1252"}, "--codepage", "--codepage: the code page must be 932 or none"},
      {{"--codepage"}, "--codepage", "--codepage needs a value"},
      {{"--lock-timeout", "abc"},
       "--lock-timeout",
       "--lock-timeout: a number of seconds from 0 to 86400 is needed"},
      {{"--lock-timeout", "86400.5"},
       "--lock-timeout",
       "--lock-timeout: a number of seconds from 0 to 86400 is needed"},
      {{"--lock-timeout", "-1"},
       "--lock-timeout",
       "--lock-timeout: a number of seconds from 0 to 86400 is needed"},
      {{"--lock-timeout", "1e3"},
       "--lock-timeout",
       "--lock-timeout: a number of seconds from 0 to 86400 is needed"},
      {{"-j", "0"}, "--jobs", "--jobs: a number of threads from 1 to 1024 is needed"},
      {{"-j", "x"}, "--jobs", "--jobs: a number of threads from 1 to 1024 is needed"},
      {{"--jobs=1025"}, "--jobs", "--jobs: a number of threads from 1 to 1024 is needed"},
      {{"--jobs=-1"}, "--jobs", "--jobs: a number of threads from 1 to 1024 is needed"},
      {{"-j2x"}, "--jobs", "--jobs: a number of threads from 1 to 1024 is needed"},
      {{"-j"}, "--jobs", "--jobs needs a value"},
      {{"--json"}, "--json", "--json: needs --check or --info"},
      {{"--files0-from", "-", "a"}, "--files0-from", "--files0-from: cannot be given with names"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult result = RunConverter(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
#ifndef _WIN32
    EXPECT_EQ(result.err,
              std::string("lorvex-convert: ") + c.english + "\nTry 'lorvex-convert --help'.\n");
#else
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0].rfind("lorvex-convert: ", 0), 0u) << result.err;
    EXPECT_NE(lines[0].find(c.option), std::string::npos) << result.err;
    EXPECT_NE(lines[1].find("'lorvex-convert --help'"), std::string::npos) << result.err;
#endif
    // Numbers as people write them, never as the parser prints a double.
    EXPECT_EQ(result.err.find(".000000"), std::string::npos) << result.err;
  }
}

// A value in any form a user writes seconds in is taken.
TEST_F(CliTest, LockTimeoutTakesPlainSeconds) {
  for (const char* seconds : {"0", "10", "0.5", "86400", "3.25"}) {
    EXPECT_EQ(RunConverter({"--lock-timeout", seconds, "--version"}).exitCode, 0) << seconds;
    EXPECT_EQ(RunConverter({"--lock-timeout=" + std::string(seconds), "--version"}).exitCode, 0)
        << seconds;
  }
}

}  // namespace
}  // namespace lorvex::test
