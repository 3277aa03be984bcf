// A file system that passes every call to a real one, keeps a log of what was
// asked, and fails chosen calls on request.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/system_calls.h"

namespace lorvex::test {

// The kinds of call a fault can be injected into.
enum class Call { Open, Read, Write, FlushToDisk, Close, FindEntry, Delete, Rename };
inline constexpr Call kAllCalls[] = {Call::Open,  Call::Read,      Call::Write,  Call::FlushToDisk,
                                     Call::Close, Call::FindEntry, Call::Delete, Call::Rename};
const char* CallName(Call call) noexcept;

class RecordingFileSystem final : public SystemCalls {
 public:
  explicit RecordingFileSystem(SystemCalls& real) : real_(real) {}

  // The log: one line per call, such as "write 128", "read 128 -> 5",
  // "flush", "delete PATH", "rename FROM TO", "pause 20".
  std::vector<std::string> log;
  std::vector<std::size_t> writeSizes;
  int readCount = 0;

  // Failure injection. A write/read counter counts calls from 1.
  int failWriteAt = 0;  // that write fails with failWriteCode
  OsError failWriteCode = os_error::kDiskFull;
  int shortWriteAt = 0;       // that write reports one byte fewer, no error
  int failReadAt = 0;         // that read fails with failReadCode
  OsError failReadCode = 23;  // ERROR_CRC: data error
  OsError failDelete = 0, failRename = 0, failFlush = 0;
  bool unknownFileType = false;  // files opened for writing are of no known type

  // Fails the `nth` call (counted from 1) of one kind with `code`. The failed
  // call does not reach the real file system, except a close: a handle whose
  // close reports an error is gone all the same.
  void FailNth(Call call, int nth, OsError code) { fault_ = Fault{call, nth, code, false}; }
  // The same, and every later call of that kind fails too: a disk that stays
  // full, a share that went away.
  void FailFromNth(Call call, int nth, OsError code) { fault_ = Fault{call, nth, code, true}; }
  // How many calls of a kind were made, the failed one included.
  int CallsOf(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
  // Handles opened through this file system and not closed yet.
  const std::set<FileHandle>& OpenHandles() const { return openHandles_; }

  std::vector<std::string> Calls(const std::string& prefix) const;

  OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) override;
  OsError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override;
  OsError Write(FileHandle handle, const char* data, std::size_t size,
                std::size_t& written) override;
  OsError FlushToDisk(FileHandle handle) override;
  OsError Close(FileHandle handle) override;
  FileType TypeOf(FileHandle handle) override;
  OsError FindEntry(const std::string& path, DirectoryEntry& entry) override;
  OsError Delete(const std::string& path) override;
  OsError Rename(const std::string& from, const std::string& to) override;
  void Pause(unsigned milliseconds) override;
  CodePageInfo AnsiCodePage() override { return real_.AnsiCodePage(); }
  PathSeparatorBytes PathSeparators() const override { return real_.PathSeparators(); }

 private:
  struct Fault {
    Call call;
    int nth;
    OsError code;
    bool lasting;
  };
  // Counts the call; true when it is the one to fail.
  bool Injected(Call call);

  SystemCalls& real_;
  int writes_ = 0;
  std::vector<FileHandle> writeHandles_;
  std::array<int, std::size(kAllCalls)> counts_{};
  std::optional<Fault> fault_;
  std::set<FileHandle> openHandles_;
};

}  // namespace lorvex::test
