// A whole file system in memory: files are byte strings under their full
// names. Fast and free of the machine's state, for fuzzing the conversion
// and for checking exactly what a run leaves behind.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "conversion/system_calls.h"

namespace lorvex::test {

class MemoryFileSystem final : public SystemCalls {
 public:
  // POSIX separators unless told otherwise.
  explicit MemoryFileSystem(PathSeparatorBytes separators = {"", "/"}) : separators_(separators) {}

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  CodePageInfo codePage;

  // Handles still open; a run that ends with any open leaks one.
  std::size_t OpenHandles() const { return handles_.size(); }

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
  void Pause(unsigned) override {}
  CodePageInfo AnsiCodePage() override { return codePage; }
  PathSeparatorBytes PathSeparators() const override { return separators_; }

 private:
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
    bool writing = false;
  };
  PathSeparatorBytes separators_;
  std::map<FileHandle, OpenFile> handles_;
  FileHandle next_ = 3;
};

}  // namespace lorvex::test
