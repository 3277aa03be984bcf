// The operating-system calls the conversion needs, and nothing more. Both
// implementations answer with Windows system error codes, so the codes the
// user sees (2, 3, 5, 32, 112 ...) mean the same thing everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/dbcs.h"

namespace lorvex {

// 0 is success; anything else is a Windows system error code.
using OsError = std::uint32_t;

namespace os_error {
inline constexpr OsError kNone = 0;
inline constexpr OsError kFileNotFound = 2;
inline constexpr OsError kPathNotFound = 3;
inline constexpr OsError kTooManyOpenFiles = 4;
inline constexpr OsError kAccessDenied = 5;
inline constexpr OsError kSharingViolation = 32;
inline constexpr OsError kFileExists = 80;
inline constexpr OsError kBrokenPipe = 109;
inline constexpr OsError kDiskFull = 112;
inline constexpr OsError kInvalidName = 123;
inline constexpr OsError kAlreadyExists = 183;
inline constexpr OsError kFilenameTooLong = 206;
}  // namespace os_error

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFileHandle = -1;

enum class OpenIntent {
  Read,          // existing file; others may read, not write
  CreateAlways,  // new or emptied file for writing
  CreateNew,     // new file for writing; fails if any entry of that name exists
};

enum class FileType { Unknown, Disk, Char, Pipe };

struct DirectoryEntry {
  std::uint32_t attributes = 0;  // Windows attribute bits
  static constexpr std::uint32_t kDirectoryAttribute = 0x10;
  // Anything that is neither a file nor a folder: a device, a FIFO, a socket.
  static constexpr std::uint32_t kDeviceAttribute = 0x40;
  bool IsDirectory() const noexcept { return (attributes & kDirectoryAttribute) != 0; }
  bool IsRegularFile() const noexcept {
    return (attributes & (kDirectoryAttribute | kDeviceAttribute)) == 0;
  }
};

// The bytes that end the directory part of a path. A separator that is also
// a possible second byte of a two-byte character ('\\', ':') counts only where
// it is not one; the others ('/') always count.
struct PathSeparatorBytes {
  std::string_view dbcsAware;
  std::string_view plain;
};

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) = 0;
  // A successful read of 0 bytes is the end of the file.
  virtual OsError Read(FileHandle handle, char* buffer, std::size_t size,
                       std::size_t& bytesRead) = 0;
  virtual OsError Write(FileHandle handle, const char* data, std::size_t size,
                        std::size_t& bytesWritten) = 0;
  // Forces written data to the disk.
  virtual OsError FlushToDisk(FileHandle handle) = 0;
  virtual OsError Close(FileHandle handle) = 0;
  virtual FileType TypeOf(FileHandle handle) = 0;

  // Looks a path up as one directory entry, without following wildcards.
  virtual OsError FindEntry(const std::string& path, DirectoryEntry& entry) = 0;
  virtual OsError Delete(const std::string& path) = 0;
  // Never replaces an existing entry at `to`.
  virtual OsError Rename(const std::string& from, const std::string& to) = 0;

  virtual void Pause(unsigned milliseconds) = 0;
  virtual CodePageInfo AnsiCodePage() = 0;
  virtual PathSeparatorBytes PathSeparators() const = 0;
};

}  // namespace lorvex
