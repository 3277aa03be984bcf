// The temporary files that a signal must remove before the process ends.
// The handler may only use what is async-signal-safe, so each file sits in a
// fixed slot as its folder's descriptor and its name. A slot is filled
// before its file is made, so no signal finds a file of ours that no slot
// names, and the file's state is written last. Several threads change
// slots: each does it inside SlotsChanging (or SignalsBlocked), and a signal
// that comes meanwhile, on any thread, waits until no thread is inside
// before it removes the files and ends the process.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace lorvex::replace::posix {

inline constexpr std::size_t kTempSlots = 1024;

// While slots and the files they name change on this thread. A thread that
// would enter after a signal came waits for the process to end instead.
class SlotsChanging {
 public:
  SlotsChanging() noexcept;
  ~SlotsChanging();
  SlotsChanging(const SlotsChanging&) = delete;
  SlotsChanging& operator=(const SlotsChanging&) = delete;
};

// SlotsChanging, with the signals blocked on this thread too.
class SignalsBlocked {
 public:
  SignalsBlocked() noexcept;
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
  SlotsChanging changing_;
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
