/*
 * Starts the converter with fork and exec, on the descriptors that the run describes, and gathers
 * the outcome once it has ended. Output goes to temporary files that are read after the wait; only
 * a terminal has to be drained while the program works. RunProgram does the whole round at once,
 * while RunningProgram splits it into a constructor and Wait so that a test can act in between.
 * Both share the child's setup in Exec and the clean-up in Collect.
 */
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli/program.h"

namespace lorvex::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// mkstemp fills in the X's in place and creates the file, so the name is taken from then on;
// whoever asked for it must unlink it.
std::string TempName(const char* what) {
  std::string path = std::string("/tmp/lorvex-cli-") + what + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd >= 0) ::close(fd);
  return path;
}

// In the child: never returns.
[[noreturn]] void Exec(const ProgramRun& run, int in, int out, int err) {
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The test runner may ignore or block signals; the program must start as
  // a shell would start it.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec, so each is put back to its default before
  // sigpipeIgnored is applied on top.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  if (run.sigpipeIgnored) ::signal(SIGPIPE, SIG_IGN);
  if (run.inputClosed) ::close(0);
  if (run.output == Output::Closed) ::close(1);
  if (run.errorClosed) ::close(2);
  if (!run.workingFolder.empty() && ::chdir(run.workingFolder.c_str()) != 0) ::_exit(126);
  // putenv keeps the pointer it is given, so each string needs a copy of its own; exec discards
  // them.
  for (const std::string& variable : run.environment) ::putenv(::strdup(variable.c_str()));
  if (run.user) {
    const gid_t gid = *run.user;
    // The groups go first: once setuid has given up root, the other two calls would be refused.
    // The codes 125, 126 and 127 tell a failed user switch, folder change and exec apart.
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(*run.user) != 0) ::_exit(125);
  }
  std::vector<char*> argv;
  const std::string program = ConverterPath();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

ProgramResult Collect(int status, const std::string& outPath, const std::string& errPath) {
  ProgramResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = Slurp(outPath);
  // errPath is empty when standard error was a terminal; RunProgram then fills in err itself.
  if (!errPath.empty()) result.err = Slurp(errPath);
  ::unlink(outPath.c_str());
  if (!errPath.empty()) ::unlink(errPath.c_str());
  return result;
}

int WaitFor(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Standard input for the child, and a thread that feeds a pipe.
struct Input {
  int fd = -1;
  std::thread feeder;
  std::string file;

  explicit Input(const ProgramRun& run) {
    if (run.inputIsFile) {
      file = TempName("in");
      std::ofstream(file, std::ios::binary) << run.input;
      fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      return;
    }
    int ends[2];
    // Without close-on-exec the child would inherit the write end of its own standard input and
    // never see its end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    fd = ends[0];
    const int writeEnd = ends[1];
    feeder = std::thread([writeEnd, bytes = run.input] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(writeEnd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(writeEnd);
    });
  }
  ~Input() {
    if (feeder.joinable()) feeder.join();
    if (fd >= 0) ::close(fd);
    if (!file.empty()) ::unlink(file.c_str());
  }
};

int OpenOutput(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

// Standard output for the child as `run` asks; -1 when it is to be closed.
int OpenStandardOutput(const ProgramRun& run, const Input& input, const std::string& path) {
  switch (run.output) {
    case Output::File:
    // Closed still gets a real descriptor here, for dup2 to work on; Exec closes number 1
    // afterwards.
    case Output::Closed:
      return OpenOutput(path);
    case Output::Full:
      return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Output::AppendToInput:
      return ::open(input.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    case Output::PipeWithoutReader: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
      ::close(ends[0]);
      return ends[1];
    }
  }
  return -1;
}

}  // namespace

std::string ConverterPath() { return LORVEX_CONVERT_PATH; }

ProgramResult RunProgram(const ProgramRun& run) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test
  const std::string outPath = TempName("out");
  std::string errPath;
  // Set up before the output, because AppendToInput needs the name of its file, and kept to the
  // end, because its destructor deletes that file.
  Input input(run);
  const int out = OpenStandardOutput(run, input, outPath);
  int err = -1;
  int terminal = -1;
  if (run.stderrOnTerminal) {
    if (::openpty(&terminal, &err, nullptr, nullptr, nullptr) != 0) return {};
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(err, F_SETFD, FD_CLOEXEC);
  } else {
    errPath = TempName("err");
    err = OpenOutput(errPath);
  }
  const int pid = ::fork();
  if (pid == 0) Exec(run, input.fd, out, err);
  ::close(out);
  ::close(err);
  // The terminal is read while the program runs, or it would fill up.
  std::string seen;
  std::thread reader;
  if (terminal >= 0) {
    reader = std::thread([terminal, &seen] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program is gone
        seen.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  const int status = WaitFor(pid);
  if (reader.joinable()) reader.join();
  if (terminal >= 0) ::close(terminal);
  ProgramResult result = Collect(status, outPath, errPath);
  if (run.stderrOnTerminal) result.err = seen;
  if (run.output == Output::AppendToInput) result.out = Slurp(input.file);
  return result;
}

ProgramResult RunConverter(const std::vector<std::string>& args) {
  ProgramRun run;
  run.args = args;
  return RunProgram(run);
}

// Standard input is /dev/null and the output goes to files: of the run's stream settings only
// those that Exec applies, such as Output::Closed, take effect.
RunningProgram::RunningProgram(const ProgramRun& run) {
  outPath_ = TempName("out");
  errPath_ = TempName("err");
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = OpenOutput(outPath_);
  const int err = OpenOutput(errPath_);
  pid_ = ::fork();
  if (pid_ == 0) Exec(run, in, out, err);
  ::close(in);
  ::close(out);
  ::close(err);
}

RunningProgram::~RunningProgram() {
  // A failed fork leaves pid_ at -1, and kill with -1 would signal every process the user may
  // signal.
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

// To be called once: it reaps the process and deletes both files, so a second call would find
// neither.
ProgramResult RunningProgram::Wait() {
  waited_ = true;
  return Collect(WaitFor(pid_), outPath_, errPath_);
}

}  // namespace lorvex::test
