#include "files/temp_registry_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "files/replace.h"

namespace lorvex::replace {
namespace posix {
namespace {

constexpr std::size_t kSlotName = NAME_MAX + 1;
char gTempNames[kTempSlots][kSlotName];
int gTempFolders[kTempSlots];
enum : sig_atomic_t { kFree = 0, kMaking = 1, kMade = 2 };
volatile sig_atomic_t gSlotState[kTempSlots];
uid_t gUser = static_cast<uid_t>(-1);
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot whose file may not have been made: what has its name is removed
// only when it can be nothing but that file, as the sweep of a folder
// decides it.
void RemoveIfJustMade(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size == 0 &&
      st.st_uid == gUser && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

void RemoveTempsAndDie(int sig) {
  const int saved = errno;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    if (gSlotState[i] == kMade) {
      ::unlinkat(gTempFolders[i], gTempNames[i], 0);
    } else if (gSlotState[i] == kMaking) {
      RemoveIfJustMade(gTempFolders[i], gTempNames[i]);
    }
  }
  errno = saved;
  // SA_RESETHAND has put the default action back: the signal, pending until
  // this handler returns, ends the process as it would have without us.
  ::raise(sig);
}

}  // namespace

SignalsBlocked::SignalsBlocked() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int ReserveTemp(int folder, const std::string& name) noexcept {
  if (name.size() >= kSlotName) return -1;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    if (gSlotState[i] == kFree) {
      std::memcpy(gTempNames[i], name.c_str(), name.size() + 1);
      gTempFolders[i] = folder;
      // The handler runs on this thread: the name must be in place, as the
      // compiler orders stores, before the slot counts.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      gSlotState[i] = kMaking;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void OwnTemp(int slot) noexcept {
  if (slot >= 0) gSlotState[slot] = kMade;
}

void UnregisterTemp(int slot) noexcept {
  if (slot >= 0) gSlotState[slot] = kFree;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void NoteEffectiveUser(uid_t user) noexcept { gUser = user; }

}  // namespace posix

void RemoveTemporaryFilesOnSignals() {
  // A write beyond the file size limit must fail with its own error, which
  // is then told, instead of killing the process with a temporary file left.
  ::signal(SIGXFSZ, SIG_IGN);
  posix::NoteEffectiveUser(::geteuid());
  for (int sig : posix::kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = posix::RemoveTempsAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : posix::kCleanupSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace lorvex::replace
