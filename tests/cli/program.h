// Runs the real lorvex-convert as a user or a script would, and collects
// what it says.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lorvex::test {

// Where standard output goes.
enum class Output {
  File,               // a file, read back as `out`
  Full,               // a device that is always full (/dev/full; under Wine its Windows name)
  Closed,             // none: closed (POSIX), or no handle (Windows)
  AppendToInput,      // the input's own file, appended to (with `inputIsFile`); `out` is
                      // that file afterwards
  PipeWithoutReader,  // a pipe whose reading end is closed
};

struct ProgramRun {
  std::vector<std::string> args;
  // Standard input: these bytes through a pipe, or, with `inputIsFile`,
  // from a regular file holding them.
  std::string input;
  bool inputIsFile = false;
  bool inputClosed = false;
  Output output = Output::File;
  bool errorClosed = false;              // standard error closed (POSIX)
  bool sigpipeIgnored = false;           // as the program's parent left it (POSIX)
  std::vector<std::string> environment;  // NAME=VALUE added to the program's
  std::string workingFolder;             // empty: the test's own
  std::optional<unsigned> user;          // run as this user and group id (POSIX, as root)
  bool stderrOnTerminal = false;         // a pseudo-terminal (POSIX)
  // Windows ends the lines of text with CR LF; they come back with LF unless
  // standard output is to be taken byte for byte.
  bool rawOutput = false;
  // Windows: `args` are UTF-8 and reach the program as UTF-16, whatever the
  // code page can write; otherwise they are in the ANSI code page.
  bool argsInUtf8 = false;
  // Windows: standard error is a pipe, read while the program runs, rather
  // than a file.
  bool errorToPipe = false;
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
