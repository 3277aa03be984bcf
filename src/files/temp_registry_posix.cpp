#include "files/temp_registry_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "files/replace.h"

namespace lorvex::replace {
namespace posix {
namespace {

// A signal may land on any thread, while another is making, renaming or
// removing a temporary file. Those changes happen inside SlotsChanging,
// which counts the threads inside. The handler never waits for one of them
// (it may have interrupted a thread that holds a lock they need, or the
// very thread inside): when a thread is inside, the last one to leave
// removes the temporary files and ends the process; a thread that would
// enter after the signal waits for that end instead.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::size_t kSlotName = NAME_MAX + 1;
char gTempNames[kTempSlots][kSlotName];
int gTempFolders[kTempSlots];
// kTaken: being filled, not looked at yet.
enum : int { kFree = 0, kMaking = 1, kMade = 2, kTaken = 3 };
std::atomic<int> gSlotState[kTempSlots];
std::atomic<std::size_t> gNextSlot{0};
std::atomic<int> gInside{0};
std::atomic<int> gDying{0};    // the signal that ends the process, once it came
std::atomic<int> gCleaned{0};  // 1 while the files are removed, 2 when done
thread_local int tDepth = 0;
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

// Only while no thread is inside: no slot changes under it. Whoever comes
// second waits until the first is done, since the process ends after it.
void RemoveTemps() {
  int none = 0;
  if (gCleaned.compare_exchange_strong(none, 1)) {
    for (std::size_t i = 0; i < kTempSlots; ++i) {
      const int state = gSlotState[i].load();
      if (state == kMade) {
        ::unlinkat(gTempFolders[i], gTempNames[i], 0);
      } else if (state == kMaking) {
        RemoveIfJustMade(gTempFolders[i], gTempNames[i]);
      }
    }
    gCleaned.store(2);
    return;
  }
  const timespec pause{0, 1000000};
  while (gCleaned.load() != 2) ::nanosleep(&pause, nullptr);
}

// The signal ends the process as it would have without us. From a thread
// that blocks it, it comes as soon as that thread unblocks it.
[[noreturn]] void Die(int sig) {
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) ::pause();
}

// A thread that leaves after the signal came: the last one out removes the
// temporary files and ends the process, the others wait for that end.
[[noreturn]] void LeftAfterSignal(int stillInside) {
  if (stillInside == 0) {
    RemoveTemps();
    Die(gDying.load());
  }
  for (;;) ::pause();
}

void RemoveTempsAndDie(int sig) {
  const int saved = errno;
  int none = 0;
  // An earlier signal is being handled already; or a thread is inside, and
  // the last to leave does it.
  if (!gDying.compare_exchange_strong(none, sig) || gInside.load() != 0) {
    errno = saved;
    return;
  }
  RemoveTemps();
  errno = saved;
  // SA_RESETHAND has put the default action back: the signal, pending until
  // this handler returns, ends the process as it would have without us.
  ::raise(sig);
}

}  // namespace

SlotsChanging::SlotsChanging() noexcept {
  gInside.fetch_add(1);
  // A thread already inside goes on: the others wait for it.
  if (tDepth++ == 0 && gDying.load() != 0) LeftAfterSignal(gInside.fetch_sub(1) - 1);
}

SlotsChanging::~SlotsChanging() {
  --tDepth;
  const int stillInside = gInside.fetch_sub(1) - 1;
  if (tDepth == 0 && gDying.load() != 0) LeftAfterSignal(stillInside);
}

SignalsBlocked::SignalsBlocked() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsBlocked::~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int ReserveTemp(int folder, const std::string& name) noexcept {
  if (name.size() >= kSlotName) return -1;
  // From where the last one was taken: a batch fills the slots in turn.
  const std::size_t start = gNextSlot.load(std::memory_order_relaxed);
  for (std::size_t n = 0; n < kTempSlots; ++n) {
    const std::size_t i = (start + n) % kTempSlots;
    int free = kFree;
    if (gSlotState[i].load(std::memory_order_relaxed) == kFree &&
        gSlotState[i].compare_exchange_strong(free, kTaken)) {
      std::memcpy(gTempNames[i], name.c_str(), name.size() + 1);
      gTempFolders[i] = folder;
      // The name is in place before the slot counts.
      gSlotState[i].store(kMaking);
      gNextSlot.store((i + 1) % kTempSlots, std::memory_order_relaxed);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void OwnTemp(int slot) noexcept {
  if (slot >= 0) gSlotState[slot].store(kMade);
}

void UnregisterTemp(int slot) noexcept {
  if (slot >= 0) gSlotState[slot].store(kFree);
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
