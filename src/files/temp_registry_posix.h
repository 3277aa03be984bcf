// The temporary files that a signal must remove before the process ends.
// The handler may only use what is async-signal-safe, so each file sits in a
// fixed slot as its folder's descriptor and its name, and the main program
// blocks the signals while it changes them.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace lorvex::replace::posix {

inline constexpr std::size_t kTempSlots = 256;

class SignalsBlocked {
 public:
  SignalsBlocked() noexcept;
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Called with the signals blocked; `folder` must stay open until the slot is
// given back. -1 when no slot is free or the name is too long, which the
// batch limit and NAME_MAX rule out.
int RegisterTemp(int folder, const std::string& name) noexcept;
void UnregisterTemp(int slot) noexcept;

}  // namespace lorvex::replace::posix
