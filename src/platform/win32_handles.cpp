/*
 * Carries paths between the ANSI code page and UTF-16 and moves bytes through raw Win32 handles.
 * Conversion and removal report failure through their results, while the calls on handles throw
 * SystemFailure. CopyRange is built from the others: it notes the source's Position, Seeks, loops
 * over ReadSome and WriteAll, then Seeks back. The file pointer of a handle is state these calls
 * share, so their order matters.
 */
#include "platform/win32_handles.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

#include "conversion/convert_file.h"
#include "platform/replace_file.h"

namespace lorvex::replace {

std::wstring Wide(const std::string& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  // The first call only measures. The length is passed explicitly, so no terminating NUL is
  // counted in `n` or written to the string.
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), n);
  return wide;
}

// False when the code page cannot spell the name exactly; `ansi` may then hold an approximation,
// so use it only after true.
bool Narrow(const wchar_t* wide, std::string& ansi) {
  ansi.clear();
  const int size = static_cast<int>(std::wcslen(wide));
  if (size == 0) return true;
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr,
                                    &usedDefault);
  if (n <= 0) return false;
  ansi.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, ansi.data(), n, nullptr,
                      &usedDefault);
  // A character that the code page only approximates comes back as another.
  return !usedDefault && Wide(ansi) == std::wstring_view(wide, static_cast<std::size_t>(size));
}

std::string NameOf(const std::string& path) {
  return path.substr(DirectoryPart(path, kSeparators).size());
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && DirectoryPart(path, kSeparators).size() == path.size();
}

Failure Remove(const std::wstring& path, const std::string& shown) {
  if (DeleteFileW(path.c_str())) return {};
  const DWORD error = GetLastError();
  // A file that is already gone leaves nothing behind to report.
  if (error == ERROR_FILE_NOT_FOUND) return {};
  return Failure::Leftover(shown, static_cast<int>(error));
}

std::size_t ReadSome(HANDLE h, char* buffer, std::size_t size) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so a larger size is capped at 1 GiB instead of being truncated.
  // The result may be less than `size`, and 0 means the end.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(h, buffer, want, &got, nullptr)) {
    // The writer of a pipe has closed it: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    throw SystemFailure(LastError());
  }
  return got;
}

void WriteAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD step = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, step, &written, nullptr)) throw SystemFailure(LastError());
    // A write that succeeds with nothing written would keep this loop going forever, so it counts
    // as a full disk.
    if (written == 0) throw SystemFailure(ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
}

std::uint64_t Position(HANDLE h) {
  // A move by zero from the current position changes nothing and reports where the pointer is.
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) throw SystemFailure(LastError());
  return static_cast<std::uint64_t>(at.QuadPart);
}

void Seek(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) throw SystemFailure(LastError());
}

void CopyRange(HANDLE from, HANDLE to, std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t resume = Position(from);
  Seek(from, offset);
  // kBlock bounds the memory for a long range; a size of 0 gives an empty buffer and no turn of
  // the loop.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
  while (size > 0) {
    const std::size_t got = ReadSome(
        from, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
    if (got == 0) break;
    WriteAll(to, buffer.data(), got);
    size -= got;
  }
  Seek(from, resume);
}

}  // namespace lorvex::replace
