// Who else may have a file that is replaced in place on Windows, and how
// long it is waited for:
// - the reading handle shares everything, so a file that needs no change is
//   never waited for, unless another process keeps even readers out;
// - the guard, taken before anything is written, reads and writes and keeps
//   writers out, this program's other runs among them.
// Waiting ends after the lock timeout with Refusal::Locked.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "files/folder_win32.h"

namespace lorvex::replace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline bool Busy(DWORD error) noexcept {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

inline bool Gone(DWORD error) noexcept {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Refusal::Locked, with the milliseconds waited.
Failure LockedFailure();

// Tries `open` again while another process holds the file, until the lock
// timeout has passed; answers its last error.
template <class Open>
DWORD WaitWhileBusy(Open open) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + LockTimeout();
  for (;;) {
    const DWORD error = open();
    if (!Busy(error)) return error;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return error;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    Sleep(static_cast<DWORD>(std::min<long long>(left.count(), 100)));
  }
}

// Where a FileRef leads: the folder held open and the name in it. `named`
// for a path the user gave, whose link was followed to `id`.
struct Place {
  std::unique_ptr<Win32Folder> folder;
  std::wstring name;
  bool named = false;
  std::uint64_t id = 0;
  DWORD volume = 0;
};

Failure Reach(const FileRef& file, Place& place);

// Opens the file where `place` leads with `access` and `share`, and checks
// on the handle that it is a plain file (and for a named file, the one the
// name led to). Inside a folder anything else is passed over. `error` is the
// system's, if the open failed.
Failure OpenAtPlace(const Place& place, ACCESS_MASK access, ULONG share, Handle& file,
                    BY_HANDLE_FILE_INFORMATION& info, DWORD& error);

// The reading handle, waited for while another process keeps readers out
// (when `busy` is null) or answering with `busy` set.
Failure OpenForReading(const Place& place, Handle& file, BY_HANDLE_FILE_INFORMATION& info,
                       bool* busy);

// The guard, once: Busy(error) when someone else keeps writers out or
// writes. A file the user may not write (its ACL) is ReadOnly. With `start`,
// it must be the file read; without, whatever plain file has the name now.
Failure TakeGuard(const Place& place, const BY_HANDLE_FILE_INFORMATION* start, Handle& guard,
                  DWORD& error);
Failure WaitForGuard(const Place& place, const BY_HANDLE_FILE_INFORMATION* start, Handle& guard);

}  // namespace lorvex::replace
