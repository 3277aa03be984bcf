/*
 * Carries file work on Windows from the program's WTF-8 names down to system calls on UTF-16 names
 * and open handles. Opening, renaming and deleting go through the native calls, whose status is
 * turned into a Windows error code for the caller. Reading, writing and seeking throw
 * SystemFailure instead, and the range copy is built from them. They share the handle's own file
 * position, so a handle must not be used for two transfers at once.
 */
#include "files/win32_handles.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

#include "conversion/convert_file.h"
#include "files/replace_file.h"
#include "platform/wtf8.h"

namespace lorvex::replace {

std::wstring Wide(const std::string& path) {
  const std::optional<std::u16string> units = Utf16FromWtf8(path);
  // Bytes that do not convert give an empty name, which OpenAt then refuses as invalid.
  if (!units) return {};
  return std::wstring(units->begin(), units->end());
}

std::string Narrow(std::wstring_view wide) {
  // The cast holds because `wchar_t` is 16 bits wide on Windows, the same as `char16_t`.
  return Wtf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string NameOf(const std::string& path) {
  return path.substr(DirectoryPart(path, kSeparators).size());
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && DirectoryPart(path, kSeparators).size() == path.size();
}

DWORD OpenAt(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
             ULONG disposition, ULONG options, Handle& file) {
  // Whatever `file` held is closed first, so after any failure it is empty and not still the
  // earlier file.
  file.Reset();
  // The length field below is 16 bits and counts bytes, so 0xFFFE allows 32767 units; a longer
  // name would be cut by the cast.
  if (name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) return ERROR_INVALID_NAME;
  UNICODE_STRING unicode;
  unicode.Buffer = const_cast<PWSTR>(name.c_str());
  unicode.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) return RtlNtStatusToDosError(status);
  file.Reset(h);
  return 0;
}

DWORD RenameAt(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  // The name follows the structure in the same block, without a terminator: its length is given in
  // bytes, so "ab" counts as 4.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(bytes);
  std::copy(name.begin(), name.end(), info->FileName);
  IO_STATUS_BLOCK io{};
  // Not SetFileInformationByHandle: Wine's makes a full path of the name
  // there, and so loses the folder.
  const NTSTATUS status = NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                                               FileRenameInformation);
  return NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
}

DWORD DeleteOpened(HANDLE file) {
  FILE_DISPOSITION_INFORMATION info{TRUE};
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtSetInformationFile(file, &io, &info, sizeof info, FileDispositionInformation);
  return NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
}

DWORD FinalPathOf(HANDLE h, std::wstring& path) {
  path.assign(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED);
    // On success `n` leaves out the terminator and so is below the buffer's size; a larger `n` is
    // the size needed.
    if (n > 0 && n < path.size()) {
      path.resize(n);
      return 0;
    }
    // Too small: Windows answers with the size it needs, Wine with an error.
    if (n == 0 && GetLastError() != ERROR_MORE_DATA && GetLastError() != ERROR_NOT_ENOUGH_MEMORY) {
      return GetLastError();
    }
    // A retry has room for at least 32768 units: an answer of 300 to the first 260 gives 32768,
    // one of 40000 gives 40001. The attempts are bounded because the path can change between
    // calls.
    path.assign(std::max<std::size_t>(n + 1, 32768), L'\0');
  }
  return ERROR_FILENAME_EXCED_RANGE;
}

std::wstring JoinWide(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L'\\' + name;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  // An ordinal comparison does not depend on the user's locale; TRUE makes it ignore case.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool SamePath(const std::wstring& final, const std::wstring& expected) {
  if (SameName(final, expected)) return true;
  if (!RunningUnderWine()) return false;
  std::wstring trimmed = expected;
  // Stops before the last name would become empty: "C:\d\a. ." is cut to "C:\d\a", but "C:\d\..."
  // only to "C:\d\.".
  while (trimmed.size() > 1 && (trimmed.back() == L'.' || trimmed.back() == L' ') &&
         trimmed[trimmed.size() - 2] != L'\\') {
    trimmed.pop_back();
  }
  return SameName(final, trimmed);
}

bool RunningUnderWine() {
  // Wine's ntdll exports this function and Windows' does not. The answer cannot change during a
  // run, so it is looked up once.
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

Failure Remove(const std::wstring& path, const std::string& shown) {
  if (DeleteFileW(path.c_str())) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return {};
  return Failure::Leftover(shown, static_cast<int>(error));
}

std::size_t ReadSome(HANDLE h, char* buffer, std::size_t size) {
  DWORD got = 0;
  // The system takes a 32-bit count. Without the cap, a size of 4 GiB would be cast to 0 and the
  // empty read would look like the end of the input.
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
    // A write that succeeds without taking a byte would repeat this loop forever, so it is told as
    // a full disk.
    if (written == 0) throw SystemFailure(ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
}

std::uint64_t Position(HANDLE h) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  // A move by zero from the current position changes nothing and answers with where the handle
  // stands.
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) throw SystemFailure(LastError());
  return static_cast<std::uint64_t>(at.QuadPart);
}

void Seek(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) throw SystemFailure(LastError());
}

void CopyRange(HANDLE from, HANDLE to, std::uint64_t offset, std::uint64_t size) {
  // Reading moves the position of `from`, so it is noted here and put back after the last block.
  const std::uint64_t resume = Position(from);
  Seek(from, offset);
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
  while (size > 0) {
    const std::size_t got = ReadSome(
        from, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
    // When `from` ends before `size` bytes, the copy stops there without an error.
    if (got == 0) break;
    WriteAll(to, buffer.data(), got);
    size -= got;
  }
  Seek(from, resume);
}

}  // namespace lorvex::replace
