// The window program's path on a real file, and the bare loop it is held
// against. Both print their own time in seconds; bench/compare times them
// from outside as well.
//
//   window_path_bench convert FILE    ConvertFile with 128-byte buffers, the
//                                     window program's settings, except that
//                                     the 20 ms pause before the replace is
//                                     skipped (system calls whose Pause does
//                                     nothing): it is a wait, not work.
//   window_path_bench copy FROM TO    the same file copied by a bare loop of
//                                     128-byte reads and writes, flushed to the
//                                     disk at the end as ConvertFile does.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "platform/native_system_calls.h"

namespace lorvex {
namespace {

constexpr std::size_t kWindowBuffer = 128;

class WithoutPause final : public SystemCalls {
 public:
  explicit WithoutPause(SystemCalls& real) : real_(real) {}
  OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) override {
    return real_.Open(path, intent, handle);
  }
  OsError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override {
    return real_.Read(handle, buffer, size, got);
  }
  OsError Write(FileHandle handle, const char* data, std::size_t size,
                std::size_t& written) override {
    return real_.Write(handle, data, size, written);
  }
  OsError FlushToDisk(FileHandle handle) override { return real_.FlushToDisk(handle); }
  OsError Close(FileHandle handle) override { return real_.Close(handle); }
  FileType TypeOf(FileHandle handle) override { return real_.TypeOf(handle); }
  OsError FindEntry(const std::string& path, DirectoryEntry& entry) override {
    return real_.FindEntry(path, entry);
  }
  OsError Delete(const std::string& path) override { return real_.Delete(path); }
  OsError Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  void Pause(unsigned) override {}
  CodePageInfo AnsiCodePage() override { return real_.AnsiCodePage(); }
  PathSeparatorBytes PathSeparators() const override { return real_.PathSeparators(); }

 private:
  SystemCalls& real_;
};

class CountedMessages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage) override { ++shown; }
  int shown = 0;
};

int Convert(const std::string& path) {
  const CodePageInfo sjis = *CodePageByName("932");
  LoadLeadByteSet(sjis);
  const auto native = MakeNativeSystemCalls(sjis);
  WithoutPause fs(*native);
  CountedMessages messages;
  try {
    ConvertFile(path, fs, messages, ConvertSettings{kWindowBuffer});
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "window_path_bench: %s: %s\n", path.c_str(), error.what());
    return 1;
  }
  return messages.shown == 0 ? 0 : 1;
}

int Copy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("window_path_bench: open");
    return 1;
  }
  char buffer[kWindowBuffer];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      std::perror("window_path_bench: read");
      return 1;
    }
    if (got == 0) break;
    if (::write(out, buffer, static_cast<std::size_t>(got)) != got) {
      std::perror("window_path_bench: write");
      return 1;
    }
  }
  if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) {
    std::perror("window_path_bench: close");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace lorvex

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  int result;
  if (argc == 3 && std::strcmp(argv[1], "convert") == 0) {
    result = lorvex::Convert(argv[2]);
  } else if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    result = lorvex::Copy(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "usage: window_path_bench convert FILE | copy FROM TO\n");
    return 2;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  return result;
}
