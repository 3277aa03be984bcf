/*
 * Turns a file reference into an open folder and a name, then opens the file there for reading or
 * as the guard. Both kinds of open go through OpenAtPlace, which judges the entry by the handle it
 * got, not by an earlier look at the path. A system error comes back beside the Failure, so that
 * the waiting callers can tell a busy file, worth another try, from a final refusal.
 */
#include "files/file_access_win32.h"

namespace lorvex::replace {
namespace {

// Readers may share the file with the guard, and so may the rename that puts
// the new file in its place; a writer may not.
constexpr ULONG kShareNoWriter = FILE_SHARE_READ | FILE_SHARE_DELETE;
// Asking for write access while not sharing it makes two guards exclude each other; a reading
// handle opened with kShareAll can coexist with the guard.
constexpr ACCESS_MASK kGuardAccess = GENERIC_READ | GENERIC_WRITE;

}  // namespace

// The code carries the whole configured timeout, not a measured time.
Failure LockedFailure() {
  Failure failure = Failure::Of(Refusal::Locked);
  failure.code = static_cast<int>(LockTimeout().count());
  return failure;
}

Failure Reach(const FileRef& file, Place& place) {
  if (file.folder) {
    auto& folder = static_cast<Win32Folder&>(*file.folder);
    // A handle of its own: the file may outlive the walk's stay in the folder.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), folder.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return Failure::SystemError(LastError());
    }
    place.folder = std::make_unique<Win32Folder>(folder.Path(), copy, folder.Where());
    place.name = Wide(file.name);
    return {};
  }
  NamedFile located;
  if (Failure failure = LocateNamed(file.name, located)) return failure;
  place.folder = std::move(located.folder);
  place.name = std::move(located.name);
  place.named = true;
  // A file id is unique only within its volume, so both are kept for the comparison in
  // OpenAtPlace.
  place.id = located.id;
  place.volume = located.volume;
  return {};
}

Failure OpenAtPlace(const Place& place, ACCESS_MASK access, ULONG share, Handle& file,
                    BY_HANDLE_FILE_INFORMATION& info, DWORD& error) {
  Found found = Found::File;
  error = OpenEntry(*place.folder, place.name, access, share, file, info, found);
  if (error) return Failure::SystemError(static_cast<int>(error));
  Refusal refusal = Refusal::None;
  switch (found) {
    case Found::File:
      if (place.named &&
          (FileIdOf(info) != place.id || info.dwVolumeSerialNumber != place.volume)) {
        refusal = Refusal::ChangedMeanwhile;
      }
      break;
    case Found::Link:
      refusal = place.named ? Refusal::ChangedMeanwhile : Refusal::PassedOver;
      break;
    case Found::Folder:
      refusal = place.named ? Refusal::Folder : Refusal::PassedOver;
      break;
    case Found::Other:
      refusal = place.named ? Refusal::NotRegular : Refusal::PassedOver;
      break;
  }
  // The open itself succeeded, so `error` stays 0 here: a refusal is never taken for a busy file
  // and retried.
  if (refusal != Refusal::None) {
    file.Reset();
    return Failure::Of(refusal);
  }
  return {};
}

Failure OpenForReading(const Place& place, Handle& file, BY_HANDLE_FILE_INFORMATION& info,
                       bool* busy) {
  DWORD error = 0;
  Failure failure = OpenAtPlace(place, GENERIC_READ, kShareAll, file, info, error);
  if (!Busy(error)) return failure;
  // The empty Failure does not mean an open file here; the caller has to look at `busy` before
  // using the handle.
  if (busy) {
    *busy = true;
    return {};
  }
  error = WaitWhileBusy([&] {
    DWORD last = 0;
    failure = OpenAtPlace(place, GENERIC_READ, kShareAll, file, info, last);
    return last;
  });
  return Busy(error) ? LockedFailure() : failure;
}

Failure TakeGuard(const Place& place, const BY_HANDLE_FILE_INFORMATION* start, Handle& guard,
                  DWORD& error) {
  BY_HANDLE_FILE_INFORMATION info{};
  Failure failure = OpenAtPlace(place, kGuardAccess, kShareNoWriter, guard, info, error);
  if (error == ERROR_ACCESS_DENIED) return Failure::Of(Refusal::ReadOnly);
  if (Gone(error)) return Failure::Of(Refusal::ChangedMeanwhile);
  // Busy is reported through `error` alone, with no Failure and no guard taken. This test has to
  // precede the general one, which would return a system error instead.
  if (Busy(error)) return {};
  if (failure) return failure;
  if (start && !SameFile(info, *start)) {
    guard.Reset();
    return Failure::Of(Refusal::ChangedMeanwhile);
  }
  return {};
}

Failure WaitForGuard(const Place& place, const BY_HANDLE_FILE_INFORMATION* start, Handle& guard) {
  Failure failure;
  const DWORD error = WaitWhileBusy([&] {
    DWORD last = 0;
    failure = TakeGuard(place, start, guard, last);
    return last;
  });
  // The last try's `failure` is empty when the file was still busy, so returning it unchecked
  // would look like success without a guard.
  return Busy(error) ? LockedFailure() : failure;
}

}  // namespace lorvex::replace
