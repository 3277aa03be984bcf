/*
 * Carries out the SystemCalls operations through the ANSI Win32 functions, so paths are taken in
 * the system's code page. The calls that can fail return kNone or the GetLastError code unchanged,
 * and fill their out parameters only on success. Handles travel as FileHandle values and are cast
 * back for each call. The object keeps no state: AnsiCodePage asks Windows each time, which is why
 * the factory ignores its argument.
 */
#include <windows.h>

#include "conversion/dbcs.h"
#include "platform/native_system_calls.h"

namespace lorvex {
namespace {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every folder, with
// any extension and in any case; opening one may hang or write to the device.
bool IsReservedDeviceName(const std::string& path) noexcept {
  // The backslash byte 0x5C can also be the second half of a double-byte character, in Shift-JIS
  // for one, so the search must go by characters and not by plain bytes.
  const std::size_t cut = LastSingleByteOf(DoubleByteSystem(), CurrentLeadBytes(), path, "\\:/");
  std::string_view name = std::string_view(path).substr(cut);
  // Only the part before the first dot counts, without trailing spaces: "com1 .tar.gz" becomes
  // "com1 " and then "com1".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  char upper[5] = {};
  // This bound must come before the loop: it keeps the writes within `upper` and makes the
  // three-letter stem below valid.
  if (name.size() < 3 || name.size() > 4) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view stem(upper, 3);
  if (name.size() == 3) return stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL";
  // "COM0" fails on the digit, and "CONX" fails because its stem is neither COM nor LPT.
  return (stem == "COM" || stem == "LPT") && upper[3] >= '1' && upper[3] <= '9';
}

HANDLE AsHandle(FileHandle handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

OsError LastError() noexcept { return static_cast<OsError>(GetLastError()); }

class Win32SystemCalls final : public SystemCalls {
 public:
  OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) override {
    DWORD access = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    switch (intent) {
      case OpenIntent::Read:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
      case OpenIntent::CreateAlways:
        break;
      case OpenIntent::CreateNew:
        disposition = CREATE_NEW;
        break;
    }
    // Others may read the file while it is open here, but not write or delete it; a conflicting
    // open elsewhere makes this call fail. CREATE_ALWAYS empties an existing file, CREATE_NEW
    // refuses it.
    const HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    handle = reinterpret_cast<FileHandle>(h);
    return os_error::kNone;
  }

  OsError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& bytesRead) override {
    DWORD got = 0;
    // The size is passed as 32 bits, so one request must stay below 4 GiB. The end of a file is a
    // success with 0 bytes, while a pipe whose writer has closed fails with ERROR_BROKEN_PIPE.
    if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(size), &got, nullptr)) {
      return LastError();
    }
    bytesRead = got;
    return os_error::kNone;
  }

  OsError Write(FileHandle handle, const char* data, std::size_t size,
                std::size_t& bytesWritten) override {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle), data, static_cast<DWORD>(size), &written, nullptr)) {
      return LastError();
    }
    // There is no loop here: a short count is handed back together with kNone, so the caller has
    // to compare it with `size`.
    bytesWritten = written;
    return os_error::kNone;
  }

  OsError FlushToDisk(FileHandle handle) override {
    return FlushFileBuffers(AsHandle(handle)) ? os_error::kNone : LastError();
  }

  OsError Close(FileHandle handle) override {
    return CloseHandle(AsHandle(handle)) ? os_error::kNone : LastError();
  }

  FileType TypeOf(FileHandle handle) override {
    switch (GetFileType(AsHandle(handle))) {
      case FILE_TYPE_DISK:
        return FileType::Disk;
      case FILE_TYPE_CHAR:
        return FileType::Char;
      case FILE_TYPE_PIPE:
        return FileType::Pipe;
      default:
        return FileType::Unknown;
    }
  }

  OsError FindEntry(const std::string& path, DirectoryEntry& entry) override {
    // FindFirstFile would take '*' and '?' as a pattern and answer for some
    // other file; in a file name they are invalid anyway.
    if (path.find_first_of("*?") != std::string::npos) return os_error::kInvalidName;
    if (IsReservedDeviceName(path)) {
      entry.attributes = DirectoryEntry::kDeviceAttribute;
      return os_error::kNone;
    }
    WIN32_FIND_DATAA found;
    // The attributes come from the folder's entry without opening the file, so this also works for
    // a file that another program holds locked.
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    FindClose(search);
    entry.attributes = found.dwFileAttributes;
    return os_error::kNone;
  }

  OsError Delete(const std::string& path) override {
    return DeleteFileA(path.c_str()) ? os_error::kNone : LastError();
  }

  OsError Rename(const std::string& from, const std::string& to) override {
    // MoveFileA fails when `to` already exists, so nothing is overwritten.
    return MoveFileA(from.c_str(), to.c_str()) ? os_error::kNone : LastError();
  }

  void Pause(unsigned milliseconds) override { Sleep(milliseconds); }

  CodePageInfo AnsiCodePage() override {
    CodePageInfo result;
    result.doubleByteSystem = GetSystemMetrics(SM_DBCSENABLED) != 0;
    CPINFO info{};
    // When the query fails the ranges stay empty: no byte is taken for a lead byte.
    if (GetCPInfo(CP_ACP, &info)) {
      // LeadByte holds pairs of first and last lead byte, ended by zeros; for Shift-JIS they are
      // 0x81-0x9F and 0xE0-0xFC.
      for (std::size_t i = 0; i < result.leadByteRanges.size(); ++i) {
        result.leadByteRanges[i] = info.LeadByte[i];
      }
    }
    return result;
  }

  // Win32 takes '/' for '\\' too; no Shift-JIS character ends in 0x2F.
  PathSeparatorBytes PathSeparators() const override { return {"\\:", "/"}; }
};

}  // namespace

std::unique_ptr<SystemCalls> MakeNativeSystemCalls(const CodePageInfo&) {
  return std::make_unique<Win32SystemCalls>();
}

}  // namespace lorvex
