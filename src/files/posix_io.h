// The POSIX file calls that every part of lorvex-convert's replace in place
// shares: one owner of a descriptor, reads and writes that go on after an
// interruption and tell a failure, and copies between descriptors.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "conversion/stream_conversion.h"

namespace lorvex::replace::posix {

class FdOwner {
 public:
  explicit FdOwner(int fd = -1) noexcept : fd_(fd) {}
  ~FdOwner() { Reset(); }
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;
  FdOwner(FdOwner&& other) noexcept : fd_(other.Release()) {}
  FdOwner& operator=(FdOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  int Get() const noexcept { return fd_; }
  void Reset(int fd = -1) noexcept;
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// openat that goes on after EINTR; -1 with errno set on failure.
int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) noexcept;

ssize_t ReadSome(int fd, char* buffer, std::size_t size) noexcept;

// Throws SystemFailure with errno.
[[noreturn]] void ThrowSystemFailure();

// Throws SystemFailure.
void WriteAllAt(int fd, const char* data, std::size_t size, off_t offset);

// Copies `size` bytes at `offset` of `from` to the same offset of `to`, in
// the kernel where it can. Stops early when `from` ends early. Throws
// SystemFailure.
void CopyRange(int from, int to, off_t offset, std::uint64_t size);

// Reads a descriptor from where it stood when made, or from `start`.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd, off_t start = 0) : fd_(fd), start_(start) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const ssize_t n = ReadSome(fd_, buffer, size);
    if (n < 0) ThrowSystemFailure();
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  void Rewind() override {
    if (::lseek(fd_, start_, SEEK_SET) < 0) ThrowSystemFailure();
    position_ = 0;
  }
  std::uint64_t BytesRead() const noexcept { return position_; }

 private:
  int fd_;
  off_t start_;
  std::uint64_t position_ = 0;
};

bool SameFile(const struct stat& a, const struct stat& b) noexcept;
bool SameTime(const timespec& a, const timespec& b) noexcept;

// The folder part of a path ("" for none) and its last part, with any
// separators at the end left out ("a/b/" is "a/" and "b").
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace lorvex::replace::posix
