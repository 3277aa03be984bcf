// Runs the real lorvex-convert as a user or a script would, and collects
// what it says.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lorvex::test {

struct ProgramRun {
  std::vector<std::string> args;
  // Standard input: these bytes through a pipe, or, with `inputIsFile`,
  // from a regular file holding them.
  std::string input;
  bool inputIsFile = false;
  std::vector<std::string> environment;  // NAME=VALUE added to the program's
  std::string workingFolder;             // empty: the test's own
  std::optional<unsigned> user;          // run as this user and group id (POSIX, as root)
  bool stderrOnTerminal = false;         // a pseudo-terminal (POSIX)
  // Windows ends the lines of text with CR LF; they come back with LF unless
  // standard output is to be taken byte for byte.
  bool rawOutput = false;
};

struct ProgramResult {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// The path of the program under test.
std::string ConverterPath();

ProgramResult RunProgram(const ProgramRun& run);

// Runs with these arguments and nothing on standard input.
ProgramResult RunConverter(const std::vector<std::string>& args);

#ifndef _WIN32
// A started program, for tests that act while it works.
class RunningProgram {
 public:
  explicit RunningProgram(const ProgramRun& run);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  int Pid() const { return pid_; }
  ProgramResult Wait();

 private:
  int pid_ = -1;
  std::string outPath_;
  std::string errPath_;
  bool waited_ = false;
};
#endif

}  // namespace lorvex::test
