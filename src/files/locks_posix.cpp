// Two runs on one file keep apart through a lock on the file; a lock that
// some other process holds is waited for, but never for ever.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "files/posix_files.h"

namespace lorvex::replace::posix {

int Lock(int fd, bool wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + LockTimeout();
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    // A file system without locks still converts; two runs at once on it may
    // then see each other's change and leave the file to the other.
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) return 0;
    if (error != EWOULDBLOCK) return error;
    if (!wait) return EWOULDBLOCK;
    if (Clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

int TakeLease(int fd) {
#ifdef F_SETLEASE
  static const bool quiet = [] {
    // A lease broken by another open says so with SIGIO, whose default
    // would end the program.
    struct sigaction action {};
    if (::sigaction(SIGIO, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      ::signal(SIGIO, SIG_IGN);
    }
    return true;
  }();
  (void)quiet;
  const auto deadline = std::chrono::steady_clock::now() + LockTimeout();
  for (;;) {
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return 0;
    // Without leases here (a file system without them, a file of another
    // user that this one may write) the lock alone keeps other runs away.
    if (errno == EINVAL || errno == EACCES || errno == ENOSYS) return 0;
    if (errno != EAGAIN && errno != EBUSY) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    ::usleep(20000);
  }
#else
  (void)fd;
  return 0;
#endif
}

void GiveBackLease(int fd) {
#ifdef F_SETLEASE
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
#else
  (void)fd;
#endif
}

Failure LockFailure(int error) {
  if (error != ETIMEDOUT) return Failure::SystemError(error);
  Failure failure = Failure::Of(Refusal::Locked);
  failure.code = static_cast<int>(LockTimeout().count());
  return failure;
}

}  // namespace lorvex::replace::posix
