// A file system that passes every call to a real one, keeps a log of what was
// asked, and fails chosen calls on request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/system_calls.h"

namespace lorvex::test {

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
  SystemCalls& real_;
  int writes_ = 0;
  std::vector<FileHandle> writeHandles_;
};

}  // namespace lorvex::test
