// Standard input, output and error: read, written and closed as careful
// tools do, and held open from the start.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/posix_io.h"
#include "files/replace_file.h"
#include "streams/closed_streams.h"
#include "streams/standard_streams.h"

namespace lorvex::replace {
namespace {

using DescriptorInput = InputFile<posix::FdOwner, posix::FileSource>;

}  // namespace

bool StartedWithoutStream(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// /dev/null holds the number of a stream closed at the start, which must
// still read and write as a closed one does.
int HoldClosedStream(int fd) {
  // The numbers below are held already, so this one is the lowest free.
  const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
  if (null < 0) return errno;
  if (null != fd) {
    const int held = ::dup2(null, fd);
    const int error = errno;
    ::close(null);
    if (held < 0) return error;
  }
  return 0;
}

int ClosedStreamError() noexcept { return EBADF; }

std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure) {
  if (const int closed = StandardInputClosedError()) {
    failure = Failure::SystemError(closed);
    return nullptr;
  }
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) {
    failure = Failure::SystemError(errno);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    const off_t start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (start >= 0) return std::make_unique<DescriptorInput>(STDIN_FILENO, false, start);
  }
  // A pipe or terminal is read once, into a file that has no name.
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    std::string path = JoinPath(folder, "lorvex-stdin-XXXXXX");
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      failure = Failure::SystemError(errno);
      return nullptr;
    }
    // Still readable through `fd`; only the name is left behind.
    if (::unlink(path.c_str()) != 0) failure = Failure::Leftover(path, errno);
  }
  auto spool = std::make_unique<DescriptorInput>(fd, true, off_t{0});
  std::vector<char> buffer(kBlock);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = posix::ReadSome(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0) {
      failure = Failure::SystemError(errno);
      return nullptr;
    }
    if (n == 0) break;
    try {
      posix::WriteAllAt(fd, buffer.data(), static_cast<std::size_t>(n), offset);
    } catch (const SystemFailure& e) {
      failure = Failure::SystemError(e.Code());
      return nullptr;
    }
    offset += n;
  }
  return spool;
}

bool StandardInputIsOutput() {
  if (StreamClosed(STDIN_FILENO) || StreamClosed(STDOUT_FILENO)) return false;
  struct stat in;
  struct stat out;
  return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

void WriteStandardOutput(const char* data, std::size_t size) {
  if (StreamClosed(STDOUT_FILENO)) throw OutputFailure(ClosedStreamError());
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw OutputFailure(errno);
    if (n == 0) throw OutputFailure(EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteStandardOutputText(const std::string& text, TextForm) {
  WriteStandardOutput(text.data(), text.size());
}

void WriteStandardErrorText(const std::string& text) {
  // A closed standard error is held on /dev/null: nothing to tell.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int CloseStandardOutput() {
  if (StreamClosed(STDOUT_FILENO)) return 0;
  NoteStreamClosed(STDOUT_FILENO);
  // A file system that writes late (NFS, a quota) tells of the failure only
  // here. Linux has closed the descriptor even when interrupted.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return errno;
  return 0;
}

bool StandardOutputIsTerminal() {
  return !StreamClosed(STDOUT_FILENO) && ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace lorvex::replace
