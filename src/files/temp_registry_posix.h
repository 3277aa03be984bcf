// The temporary files that a signal must remove before the process ends.
// The handler may only use what is async-signal-safe, so each file sits in a
// fixed slot as its folder's descriptor and its name. A slot is filled
// before its file is made, so no signal finds a file of ours that no slot
// names, and the file's state is written last: the main program changes
// slots without blocking signals.
#pragma once

#include <signal.h>
#include <sys/types.h>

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

// Reserves a slot for the file `name` that is about to be made in
// `folder`, which must stay open until the slot is given back. Until
// OwnTemp, a signal removes what has that name only when it could be a
// temporary file of this run's just made: regular, ours, with one name, empty
// and held by no one. -1 when no slot is free or the name is too long, which
// the batch limit and NAME_MAX rule out.
int ReserveTemp(int folder, const std::string& name) noexcept;
// The file is made: a signal removes it.
void OwnTemp(int slot) noexcept;
void UnregisterTemp(int slot) noexcept;
// Asked once, before any signal can come.
void NoteEffectiveUser(uid_t user) noexcept;

}  // namespace lorvex::replace::posix
