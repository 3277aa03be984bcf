/*
 * Starts a program with two pipes in place of its standard input and output, and exchanges bytes
 * with it through blocking calls. Start sets the process id and both pipe ends together, and only
 * on success. The caller then writes, closes the input so that the child sees its end, reads, and
 * waits for the exit status. An object destroyed earlier closes its pipes, then ends and reaps the
 * child.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/child_process.h"

extern char** environ;

namespace lorvex {

std::string CurrentFolderPath() {
  std::string buffer(PATH_MAX, '\0');
  // ERANGE means that the path does not fit, so the buffer doubles until it does.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Collects the ended child, which would otherwise stay as a zombie.
    Wait();
  }
}

int ChildProcess::Start(const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of the write end would keep
  // this child from seeing the end of its input.
  if (::pipe2(in, O_CLOEXEC) != 0) return errno;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    return error;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not inherit close-on-exec, so descriptors 0 and 1 stay open in the
  // new program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (error != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return error;
  }
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
  return 0;
}

bool ChildProcess::Write(const std::string& bytes) {
  // A child that stopped reading must not end this process with SIGPIPE:
  // the signal is held while writing, and one it raised is taken back.
  sigset_t pipeSignal;
  sigset_t old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  bool ok = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(input_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        timespec zero{};
        // Takes the pending SIGPIPE without waiting, before the old mask could let it through.
        sigtimedwait(&pipeSignal, nullptr, &zero);
      }
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  // Makes a second call harmless, such as the destructor's: the number may belong to another file
  // by then.
  input_ = -1;
}

std::size_t ChildProcess::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(output_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      pid_ = -1;
      return -1;
    }
  }
  // The system may reuse the id once the child is reaped, so the destructor must not signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lorvex
