// Files held in memory behind the system-call interface, so that a benchmark of the line-by-line
// path measures the conversion and not the machine's disk. One folder, no pause.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "conversion/system_calls.h"

namespace lorvex::bench {

class MemorySystemCalls final : public SystemCalls {
 public:
  std::map<std::string, std::string> files;

  OsError Open(const std::string& path, OpenIntent intent, FileHandle& handle) override;
  OsError Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override;
  OsError Write(FileHandle handle, const char* data, std::size_t size,
                std::size_t& written) override;
  OsError FlushToDisk(FileHandle) override { return os_error::kNone; }
  OsError Close(FileHandle handle) override;
  FileType TypeOf(FileHandle) override { return FileType::Disk; }
  OsError FindEntry(const std::string& path, DirectoryEntry& entry) override;
  OsError Delete(const std::string& path) override;
  OsError Rename(const std::string& from, const std::string& to) override;
  void Pause(unsigned) override {}
  CodePageInfo AnsiCodePage() override;
  PathSeparatorBytes PathSeparators() const override { return {"", "/"}; }

 private:
  struct OpenFile {
    std::string* data = nullptr;  // null: a free slot
    std::size_t position = 0;
  };
  std::vector<OpenFile> open_;
  // A deleted file's storage, handed to the next file created, so that a
  // conversion repeated in a loop does not allocate and fault in fresh pages
  // each time.
  std::string spare_;
};

}  // namespace lorvex::bench
