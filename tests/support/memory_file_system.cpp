/*
 * Answers file system calls from a map of names to bytes and a set of folder names. Open hands out
 * a numbered handle whose record holds path, position and direction. Read and Write look the bytes
 * up by that path on each call, so a change a test makes in `files` is seen through handles
 * already open.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace lorvex::test {

OsError MemoryFileSystem::Open(const std::string& path, OpenIntent intent, FileHandle& handle) {
  if (folders.count(path)) return os_error::kAccessDenied;
  const bool exists = files.count(path) != 0;
  switch (intent) {
    case OpenIntent::Read:
      if (!exists) return os_error::kFileNotFound;
      break;
    case OpenIntent::CreateAlways:
      files[path].clear();
      break;
    case OpenIntent::CreateNew:
      if (exists) return os_error::kFileExists;
      // The lookup alone creates the empty file.
      files[path];
      break;
  }
  // Numbers are not reused, so a closed handle is refused instead of reaching another file.
  handle = next_++;
  handles_[handle] = OpenFile{path, 0, intent != OpenIntent::Read};
  return os_error::kNone;
}

OsError MemoryFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                               std::size_t& got) {
  got = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end() || open->second.writing) return os_error::kAccessDenied;
  const auto file = files.find(open->second.path);
  if (file == files.end()) return os_error::kFileNotFound;
  const std::string& bytes = file->second;
  std::size_t& at = open->second.position;
  // With 10 bytes and position 8, a read of 4 gets 2; at the end it gets 0 without an error. The
  // inner min keeps the subtraction from wrapping when the file has shrunk below the position.
  got = std::min(size, bytes.size() - std::min(at, bytes.size()));
  if (got) std::memcpy(buffer, bytes.data() + at, got);
  at += got;
  return os_error::kNone;
}

OsError MemoryFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                                std::size_t& written) {
  written = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.writing) return os_error::kAccessDenied;
  // A file deleted while open for writing comes back here, and the resize fills the part before
  // the position with zero bytes.
  std::string& bytes = files[open->second.path];
  std::size_t& at = open->second.position;
  if (bytes.size() < at + size) bytes.resize(at + size);
  bytes.replace(at, size, data, size);
  at += size;
  written = size;
  return os_error::kNone;
}

OsError MemoryFileSystem::FlushToDisk(FileHandle handle) {
  return handles_.count(handle) ? os_error::kNone : os_error::kAccessDenied;
}

OsError MemoryFileSystem::Close(FileHandle handle) {
  return handles_.erase(handle) ? os_error::kNone : os_error::kAccessDenied;
}

FileType MemoryFileSystem::TypeOf(FileHandle handle) {
  return handles_.count(handle) ? FileType::Disk : FileType::Unknown;
}

// A file keeps the entry's default values; only a folder sets an attribute.
OsError MemoryFileSystem::FindEntry(const std::string& path, DirectoryEntry& entry) {
  entry = DirectoryEntry{};
  if (folders.count(path)) {
    entry.attributes = DirectoryEntry::kDirectoryAttribute;
    return os_error::kNone;
  }
  return files.count(path) ? os_error::kNone : os_error::kFileNotFound;
}

// Only files can be deleted: a folder's name answers not found.
OsError MemoryFileSystem::Delete(const std::string& path) {
  return files.erase(path) ? os_error::kNone : os_error::kFileNotFound;
}

OsError MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const auto file = files.find(from);
  if (file == files.end()) return os_error::kFileNotFound;
  // Never overwrites, and renaming a file to its own name is refused too.
  if (files.count(to) || folders.count(to)) return os_error::kAlreadyExists;
  std::string bytes = std::move(file->second);
  files.erase(file);
  files[to] = std::move(bytes);
  // Handles find their file by path, so open ones must follow the new name.
  for (auto& [handle, open] : handles_) {
    if (open.path == from) open.path = to;
  }
  return os_error::kNone;
}

}  // namespace lorvex::test
