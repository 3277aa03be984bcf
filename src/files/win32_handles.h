// What the Windows files of the command line share: the one owner of a
// kernel handle, names between the ANSI code page and UTF-16, and reads and
// writes through a handle that throw SystemFailure.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/system_calls.h"
#include "files/replace.h"

namespace lorvex::replace {

inline int LastError() noexcept { return static_cast<int>(GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const noexcept { return h_; }
  HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  bool Valid() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// Names are WTF-8 everywhere in the program (see wtf8.h), so that every name
// Windows allows reaches its file whatever the ANSI code page; only the
// calls into the system take them as UTF-16. Empty for bytes that are not
// WTF-8, which no name from the command line or the system is.
std::wstring Wide(const std::string& path);
std::string Narrow(std::wstring_view wide);

// No separator byte is ever part of a WTF-8 character.
inline constexpr PathSeparatorBytes kSeparators{"", "\\:/"};

// The last part of a path, and whether there is none (the path ends in a
// separator).
std::string NameOf(const std::string& path);
bool EndsWithSeparator(const std::string& path);

// The system's calls on a name inside an open folder, as openat, renameat
// and unlinkat are elsewhere: the name is looked up in the folder that the
// handle holds, whatever its path has become since. Each answers 0 or a
// Windows error code. `options` are NtCreateFile's (FILE_OPEN_REPARSE_POINT,
// FILE_NON_DIRECTORY_FILE ...); the handle is always synchronous.
DWORD OpenAt(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
             ULONG disposition, ULONG options, Handle& file);
// Gives the file open as `file` the name `name` in `folder`.
DWORD RenameAt(HANDLE file, HANDLE folder, const std::wstring& name, bool replace);
// Marks the file open as `file` (with DELETE access) for deletion; it goes
// when its last handle closes.
DWORD DeleteOpened(HANDLE file);
// The full path of what `h` holds, as the system resolved it ("\\?\C:\...").
DWORD FinalPathOf(HANDLE h, std::wstring& path);
std::wstring JoinWide(const std::wstring& folder, const std::wstring& name);
// Names compared as the file system does: case does not count.
bool SameName(const std::wstring& a, const std::wstring& b);
// Whether the path that the system resolved for a handle, `final`, is
// `expected`. Wine drops the dots and spaces at the end of the last name
// there.
bool SamePath(const std::wstring& final, const std::wstring& expected);

bool RunningUnderWine();
// The 64-bit file index, which names a file on its volume.
inline std::uint64_t FileIdOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// A temporary file that stays must be told: it is ours, beside the user's
// file. One that is gone already leaves nothing behind.
// `shown` is the name for the message.
Failure Remove(const std::wstring& path, const std::string& shown);

std::size_t ReadSome(HANDLE h, char* buffer, std::size_t size);
void WriteAll(HANDLE h, const char* data, std::size_t size);
std::uint64_t Position(HANDLE h);
void Seek(HANDLE h, std::uint64_t offset);
// Copies `size` bytes from `offset` of `from` to the current position of
// `to`, leaving `from` where it was.
void CopyRange(HANDLE from, HANDLE to, std::uint64_t offset, std::uint64_t size);

inline std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

inline bool SameFile(const BY_HANDLE_FILE_INFORMATION& a,
                     const BY_HANDLE_FILE_INFORMATION& b) noexcept {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE h, std::uint64_t start = 0) : h_(h), start_(start) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadSome(h_, buffer, size);
    position_ += got;
    return got;
  }
  void Rewind() override {
    Seek(h_, start_);
    position_ = 0;
  }
  std::uint64_t BytesRead() const noexcept { return position_; }

 private:
  HANDLE h_;
  std::uint64_t start_;
  std::uint64_t position_ = 0;
};

}  // namespace lorvex::replace
