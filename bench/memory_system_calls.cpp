/*
 * Serves file calls from a map of path to contents. Open ties a handle, an index into open_, to a
 * string in the map; Read and Write work through that slot until Close frees it for reuse. The
 * slot holds a plain pointer, so a file must be closed before Delete erases it.
 */
#include "memory_system_calls.h"

#include <algorithm>
#include <cstring>

namespace lorvex::bench {

OsError MemorySystemCalls::Open(const std::string& path, OpenIntent intent, FileHandle& handle) {
  auto found = files.find(path);
  switch (intent) {
    case OpenIntent::Read:
      if (found == files.end()) return os_error::kFileNotFound;
      break;
    case OpenIntent::CreateNew:
      if (found != files.end()) return os_error::kFileExists;
      [[fallthrough]];
    case OpenIntent::CreateAlways:
      if (found == files.end()) {
        // A new file takes over the storage left by the last Delete; the clear() below empties its
        // old text.
        found = files.emplace(path, std::move(spare_)).first;
        spare_ = {};
      }
      found->second.clear();
      break;
  }
  std::size_t slot = 0;
  while (slot < open_.size() && open_[slot].data) ++slot;
  if (slot == open_.size()) open_.emplace_back();
  open_[slot] = {&found->second, 0};
  handle = static_cast<FileHandle>(slot);
  return os_error::kNone;
}

OsError MemorySystemCalls::Read(FileHandle handle, char* buffer, std::size_t size,
                                std::size_t& got) {
  OpenFile& file = open_[static_cast<std::size_t>(handle)];
  // At the end of the file got is 0 and the call still succeeds.
  got = std::min(size, file.data->size() - file.position);
  std::memcpy(buffer, file.data->data() + file.position, got);
  file.position += got;
  return os_error::kNone;
}

OsError MemorySystemCalls::Write(FileHandle handle, const char* data, std::size_t size,
                                 std::size_t& written) {
  OpenFile& file = open_[static_cast<std::size_t>(handle)];
  file.data->append(data, size);
  written = size;
  return os_error::kNone;
}

OsError MemorySystemCalls::Close(FileHandle handle) {
  open_[static_cast<std::size_t>(handle)] = {};
  return os_error::kNone;
}

OsError MemorySystemCalls::FindEntry(const std::string& path, DirectoryEntry& entry) {
  if (!files.count(path)) return os_error::kFileNotFound;
  entry = {};
  return os_error::kNone;
}

OsError MemorySystemCalls::Delete(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) return os_error::kFileNotFound;
  spare_ = std::move(found->second);
  files.erase(found);
  return os_error::kNone;
}

OsError MemorySystemCalls::Rename(const std::string& from, const std::string& to) {
  // The target is checked first, so renaming a file to its own name also gives kAlreadyExists.
  if (files.count(to)) return os_error::kAlreadyExists;
  // Extracting the node changes the key without copying the text, and pointers held in open_ stay
  // valid.
  auto node = files.extract(from);
  if (node.empty()) return os_error::kFileNotFound;
  node.key() = to;
  files.insert(std::move(node));
  return os_error::kNone;
}

CodePageInfo MemorySystemCalls::AnsiCodePage() { return *CodePageByName("932"); }

}  // namespace lorvex::bench
