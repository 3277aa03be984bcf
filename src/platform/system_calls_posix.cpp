#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/native_system_calls.h"

namespace lorvex {
namespace {

// The Windows code for an errno value with no closer match: ERROR_GEN_FAILURE,
// "a device attached to the system is not functioning".
constexpr OsError kOtherFailure = 31;

OsError WindowsCodeOf(int error) noexcept {
  switch (error) {
    case 0:
      return os_error::kNone;
    case ENOENT:
      return os_error::kFileNotFound;
    case ENOTDIR:
      return os_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return os_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return os_error::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
      return os_error::kSharingViolation;
    case EEXIST:
      return os_error::kFileExists;
    case EPIPE:
      return os_error::kBrokenPipe;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return os_error::kDiskFull;
    case ENAMETOOLONG:
      return os_error::kFilenameTooLong;
    default:
      return kOtherFailure;
  }
}

OsError LastError() noexcept { return WindowsCodeOf(errno); }

class PosixSystemCalls final : public SystemCalls {
 public:
  explicit PosixSystemCalls(const CodePageInfo& codePage) : codePage_(codePage) {}

  OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) override {
    // Non-blocking, so that a FIFO without a writer does not hang the open;
    // only a regular file is read or written, and it gets blocking I/O back.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (intent) {
      case OpenIntent::Read:
        flags |= O_RDONLY;
        break;
      case OpenIntent::CreateAlways:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case OpenIntent::CreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    // A folder opens for reading here but is not a file; Windows refuses it too.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return os_error::kAccessDenied;
    }
    if (S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle = fd;
    return os_error::kNone;
  }

  OsError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& bytesRead) override {
    ssize_t n;
    do n = ::read(static_cast<int>(handle), buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    bytesRead = static_cast<std::size_t>(n);
    return os_error::kNone;
  }

  // POSIX lets write() stop short, and the usual answer is to go on; a write
  // that makes no progress at all is a full disk.
  OsError Write(FileHandle handle, const char* data, std::size_t size,
                std::size_t& bytesWritten) override {
    bytesWritten = 0;
    while (bytesWritten < size) {
      const ssize_t n = ::write(static_cast<int>(handle), data + bytesWritten, size - bytesWritten);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return os_error::kDiskFull;
      bytesWritten += static_cast<std::size_t>(n);
    }
    return os_error::kNone;
  }

  OsError FlushToDisk(FileHandle handle) override {
    if (::fsync(static_cast<int>(handle)) == 0) return os_error::kNone;
    // Pipes and terminals have nothing to flush.
    if (errno == EINVAL || errno == EROFS) return os_error::kNone;
    return LastError();
  }

  OsError Close(FileHandle handle) override {
    if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return os_error::kNone;
    return LastError();
  }

  FileType TypeOf(FileHandle handle) override {
    struct stat st;
    if (::fstat(static_cast<int>(handle), &st) != 0) return FileType::Unknown;
    if (S_ISREG(st.st_mode)) return FileType::Disk;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileType::Char;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileType::Pipe;
    return FileType::Unknown;
  }

  OsError FindEntry(const std::string& path, DirectoryEntry& entry) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return LastError();
    entry.attributes = S_ISDIR(st.st_mode)   ? DirectoryEntry::kDirectoryAttribute
                       : S_ISREG(st.st_mode) ? 0
                                             : DirectoryEntry::kDeviceAttribute;
    if (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) entry.attributes |= 0x01;  // read-only
    return os_error::kNone;
  }

  OsError Delete(const std::string& path) override {
    // A folder gives EISDIR, which is access denied as on Windows.
    return ::unlink(path.c_str()) == 0 ? os_error::kNone : LastError();
  }

  OsError Rename(const std::string& from, const std::string& to) override {
    // Like MoveFile, never replace what is there; renameat2 says so in one
    // step, and file systems without it get the same through link + unlink.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return os_error::kNone;
    }
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::link(from.c_str(), to.c_str()) != 0) return LastError();
    ::unlink(from.c_str());
    return os_error::kNone;
  }

  void Pause(unsigned milliseconds) override {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }

  CodePageInfo AnsiCodePage() override { return codePage_; }

  // A path's bytes mean nothing to the system but '/', which never belongs
  // to a character.
  PathSeparatorBytes PathSeparators() const override { return {"", "/"}; }

 private:
  CodePageInfo codePage_;
};

}  // namespace

std::unique_ptr<SystemCalls> MakeNativeSystemCalls(const CodePageInfo& posixCodePage) {
  return std::make_unique<PosixSystemCalls>(posixCodePage);
}

}  // namespace lorvex
