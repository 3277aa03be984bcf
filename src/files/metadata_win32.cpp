#include "files/metadata_win32.h"

#include "files/win32_handles.h"

namespace lorvex::replace {
namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

Failure GiveTimes(HANDLE temp, const BY_HANDLE_FILE_INFORMATION& start, bool keepDate) {
  // The temporary file carries the attributes and creation time itself:
  // not every ReplaceFileW keeps them, and MoveFileExW never does.
  const FILETIME* written = keepDate ? &start.ftLastWriteTime : nullptr;
  if (!SetFileTime(temp, &start.ftCreationTime, nullptr, written)) {
    return Failure::SystemError(LastError());
  }
  return {};
}

Failure GiveAttributes(HANDLE temp, const BY_HANDLE_FILE_INFORMATION& start) {
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = start.dwFileAttributes & kKeptAttributes;
  if (basic.FileAttributes &&
      !SetFileInformationByHandle(temp, FileBasicInfo, &basic, sizeof basic)) {
    return Failure::SystemError(LastError());
  }
  return {};
}

bool ReplaceMovesTheFileAside() { return RunningUnderWine(); }

}  // namespace lorvex::replace
