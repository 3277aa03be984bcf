// The temporary files that a signal must remove before the process ends.
// The handler may only use what is async-signal-safe, so each file sits in a
// fixed slot as its folder's descriptor and its name, and a thread changes
// them, and the files they name, only inside SignalsBlocked.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace lorvex::replace::posix {

inline constexpr std::size_t kTempSlots = 1024;

// Blocks the signals on this thread; a signal that comes meanwhile on
// another thread waits until no thread is inside before it removes the
// temporary files and ends the process.
class SignalsBlocked {
 public:
  SignalsBlocked() noexcept;
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Called inside SignalsBlocked; `folder` must stay open until the slot is
// given back. -1 when no slot is free or the name is too long, which the
// batch limit and NAME_MAX rule out.
int RegisterTemp(int folder, const std::string& name) noexcept;
void UnregisterTemp(int slot) noexcept;

}  // namespace lorvex::replace::posix
