// Temporary files that Ctrl-C, Ctrl-Break or closing the console must
// remove. The console handler runs on a thread of its own, and takes the
// lock that the replacing of a file holds: it never runs halfway through one.
#pragma once

#include <windows.h>

namespace lorvex::replace {

// `temp` is open with DELETE access; it is unregistered before it is closed.
void RegisterTemp(HANDLE temp);
void UnregisterTemp(HANDLE temp);

// While one is alive, no console event removes a temporary file: the file it
// is about to take the place of stays whole.
class TempLock {
 public:
  TempLock() noexcept;
  ~TempLock();
  TempLock(const TempLock&) = delete;
  TempLock& operator=(const TempLock&) = delete;
};

// Called with a TempLock taken.
void ForgetTemp(HANDLE temp);

}  // namespace lorvex::replace
