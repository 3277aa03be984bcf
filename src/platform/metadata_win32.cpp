#include "platform/metadata_win32.h"

#include "platform/win32_handles.h"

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

Failure GiveAttributes(const std::string& temp, const BY_HANDLE_FILE_INFORMATION& start) {
  const DWORD kept = start.dwFileAttributes & kKeptAttributes;
  if (kept && !SetFileAttributesW(Wide(temp).c_str(), kept)) {
    return Failure::SystemError(LastError());
  }
  return {};
}

bool ReplaceMovesTheFileAside() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

}  // namespace lorvex::replace
