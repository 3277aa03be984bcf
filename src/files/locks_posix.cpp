// Two runs on one file keep apart through a lock on the file; a lock that
// some other process holds is waited for, but never for ever.
#include <errno.h>
#include <sys/file.h>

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

}  // namespace lorvex::replace::posix
