#include "files/temp_registry_posix.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "files/replace.h"

namespace lorvex::replace {
namespace posix {
namespace {

constexpr std::size_t kSlotName = NAME_MAX + 1;
char gTempNames[kTempSlots][kSlotName];
int gTempFolders[kTempSlots];
volatile sig_atomic_t gSlotUsed[kTempSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveTempsAndDie(int sig) {
  const int saved = errno;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    if (gSlotUsed[i]) ::unlinkat(gTempFolders[i], gTempNames[i], 0);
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

int RegisterTemp(int folder, const std::string& name) noexcept {
  if (name.size() >= kSlotName) return -1;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    if (!gSlotUsed[i]) {
      std::memcpy(gTempNames[i], name.c_str(), name.size() + 1);
      gTempFolders[i] = folder;
      gSlotUsed[i] = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void UnregisterTemp(int slot) noexcept {
  if (slot >= 0) gSlotUsed[slot] = 0;
}

}  // namespace posix

void RemoveTemporaryFilesOnSignals() {
  // A write beyond the file size limit must fail with its own error, which
  // is then told, instead of killing the process with a temporary file left.
  ::signal(SIGXFSZ, SIG_IGN);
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
