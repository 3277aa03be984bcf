// Standard input and output of the filter.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/posix_io.h"
#include "platform/replace_file.h"

namespace lorvex::replace {
namespace {

using DescriptorInput = InputFile<posix::FdOwner, posix::FileSource>;

// Nothing is buffered: bytes go straight to the descriptor during Write, so there is nothing left
// for Discard to take back.
class OutputSink final : public ByteSink {
 public:
  void Begin(std::uint64_t) override {}
  void Write(const char* data, std::size_t size) override {
    // write() may take only part: if 4096 of 10000 bytes go out, the next round offers the other
    // 5904. An interrupted call has written nothing, so the same range is tried again.
    while (size > 0) {
      const ssize_t n = ::write(STDOUT_FILENO, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw SystemFailure(errno);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void Discard() override {}
};

}  // namespace

std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure) {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) {
    failure = Failure::SystemError(errno);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    // The present offset, not 0, is the start, since whoever started the program may already have
    // read part of the file. If lseek fails, the input is copied like a pipe.
    const off_t start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (start >= 0) return std::make_unique<DescriptorInput>(STDIN_FILENO, false, start);
  }
  // A pipe or terminal is read once, into a file that has no name.
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  // O_EXCL here means the file can never be given a name later. Not every file system supports
  // O_TMPFILE; a failure leaves `fd` negative and the named way below takes over.
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    // mkostemp writes the chosen letters over the X's, so `path` holds the real name for unlink.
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

std::unique_ptr<ByteSink> StandardOutputSink() { return std::make_unique<OutputSink>(); }

}  // namespace lorvex::replace
