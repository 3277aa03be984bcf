/*
 * Descriptor and path helpers: calls cut short by a signal are repeated, and the write and copy
 * loops carry on after partial transfers, throwing SystemFailure on errors. Both loops pass
 * explicit offsets, so the descriptors' own file positions stay where they were.
 */
#include "files/posix_io.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "files/replace_file.h"

namespace lorvex::replace::posix {

void FdOwner::Reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int OpenAt(int dir, const char* name, int flags, mode_t mode) noexcept {
  int fd;
  do fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) noexcept {
  ssize_t n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

void ThrowSystemFailure() { throw SystemFailure(errno); }

// A short write moves all three values on: 4 of 10 bytes written at offset 100 leaves 6 for offset
// 104.
void WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemFailure(errno);
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) throw SystemFailure(ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
}

void CopyRange(int from, int to, off_t offset, std::uint64_t size) {
  off_t in = offset;
  off_t out = offset;
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (size > 0) {
    // At most 1 GiB a round, so the 64-bit size fits the call's types.
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
    ssize_t n = -1;
    if (kernelCopy) {
      n = ::copy_file_range(from, &in, to, &out, step, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
        // The kernel cannot copy between these two; the buffer loop continues from `in` and `out`,
        // which copy_file_range has advanced past whatever it already copied.
        kernelCopy = false;
        continue;
      }
      if (n < 0) throw SystemFailure(errno);
    } else {
      if (buffer.empty()) buffer.resize(kBlock);
      do n = ::pread(from, buffer.data(), std::min(step, buffer.size()), in);
      while (n < 0 && errno == EINTR);
      if (n < 0) throw SystemFailure(errno);
      WriteAllAt(to, buffer.data(), static_cast<std::size_t>(n), out);
      in += n;
      out += n;
    }
    if (n == 0) return;
    size -= static_cast<std::uint64_t>(n);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const timespec& a, const timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

namespace {
// Stops at one character, so "/" stays "/"; an empty path gives 0.
std::size_t EndWithoutSeparators(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return end;
}
}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t end = EndWithoutSeparators(path);
  // For "a/b/", end is 3 and the slash found is at 1, giving "a/".
  const auto slash = path.rfind('/', end - 1);
  if (end == 0 || slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t end = EndWithoutSeparators(path);
  if (end == 0) return {};
  const auto slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return path.substr(0, end);
  // The root has no part after its slash, so it is its own name.
  if (slash == 0 && end == 1) return "/";
  return path.substr(slash + 1, end - slash - 1);
}

}  // namespace lorvex::replace::posix
