// The POSIX file calls that every part of lorvex-convert's replace in place
// shares: one owner of a descriptor, reads and writes that go on after an
// interruption and tell a failure, and copies between descriptors.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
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

// A descriptor with several owners: a folder, held by the walk while it is
// inside it and by each of its files until their replacements are done,
// open once for all of them.
class SharedFd {
 public:
  SharedFd() = default;
  int Get() const noexcept { return fd_ ? fd_->Get() : -1; }
  void Reset(int fd = -1) { fd_ = fd >= 0 ? std::make_shared<FdOwner>(fd) : nullptr; }

 private:
  std::shared_ptr<FdOwner> fd_;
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
  // The size the file had when it was locked: a read that would only meet
  // the end there is not made. A file that has grown since is told by its
  // size before anything replaces it. A size of 0 is no promise (the files
  // of /proc): such a file is read to its end.
  void ExpectSize(std::uint64_t size) noexcept {
    expected_ = size;
    expecting_ = size > 0;
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    // A read anywhere but right after the head means the reader has moved
    // on, and may have freed the head's buffer: forgotten at once, even
    // when the read below is not made.
    if (head_ && buffer != head_ + headLength_) head_ = nullptr;
    if (expecting_ && position_ == expected_) return 0;
    const ssize_t n = ReadSome(fd_, buffer, size);
    if (n < 0) ThrowSystemFailure();
    if (n > 0) {
      if (position_ == 0) {
        head_ = buffer;
        headLength_ = static_cast<std::size_t>(n);
      } else if (head_ && position_ == headLength_) {
        headLength_ += static_cast<std::size_t>(n);
      } else {
        head_ = nullptr;
      }
    }
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  void Rewind() override {
    if (::lseek(fd_, start_, SEEK_SET) < 0) ThrowSystemFailure();
    position_ = 0;
    head_ = nullptr;
  }
  std::uint64_t BytesRead() const noexcept { return position_; }
  // The first `size` bytes, while the reader's buffer still holds them as
  // read in one piece from the start; null otherwise. The reader fills one
  // block before it looks at it and reads the next only after.
  const char* Head(std::uint64_t size) const noexcept {
    return head_ && size <= headLength_ ? head_ : nullptr;
  }

 private:
  int fd_;
  off_t start_;
  std::uint64_t position_ = 0;
  std::uint64_t expected_ = 0;
  bool expecting_ = false;
  const char* head_ = nullptr;
  std::size_t headLength_ = 0;
};

bool SameFile(const struct stat& a, const struct stat& b) noexcept;
bool SameTime(const timespec& a, const timespec& b) noexcept;

// The folder part of a path ("" for none) and its last part, with any
// separators at the end left out ("a/b/" is "a/" and "b").
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace lorvex::replace::posix
