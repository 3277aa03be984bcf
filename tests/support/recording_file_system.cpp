/*
 * Stands between the code under test and a real file system, logging calls and failing chosen
 * ones. A call that can fail on request is first checked against the one injected fault, then
 * against the simpler fail fields if it has any, and only then passed on. The log line comes
 * before the outcome is known, except for reads, whose line carries the result. Handles are
 * tracked from a successful Open to Close, those opened for writing in a list of their own for
 * TypeOf.
 */
#include "support/recording_file_system.h"

#include <algorithm>

namespace lorvex::test {

const char* CallName(Call call) noexcept {
  switch (call) {
    case Call::Open:
      return "open";
    case Call::Read:
      return "read";
    case Call::Write:
      return "write";
    case Call::FlushToDisk:
      return "flush";
    case Call::Close:
      return "close";
    case Call::FindEntry:
      return "find";
    case Call::Delete:
      return "delete";
    case Call::Rename:
      return "rename";
  }
  return "?";
}

// Advances the count, so it must run exactly once per call. Counting starts with the object, not
// when the fault is set: with nth 2 a single fault fails call 2, a lasting one calls 2, 3, 4 and
// so on.
bool RecordingFileSystem::Injected(Call call) {
  const int count = ++counts_[static_cast<std::size_t>(call)];
  return fault_ && fault_->call == call &&
         (fault_->lasting ? count >= fault_->nth : count == fault_->nth);
}

// Matches from the start of the line: "open create" finds both kinds of creating open, and an
// empty prefix finds the whole log.
std::vector<std::string> RecordingFileSystem::Calls(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& line : log) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

OsError RecordingFileSystem::Open(const std::string& path, OpenIntent intent, FileHandle& handle) {
  const char* kind = intent == OpenIntent::Read           ? "read"
                     : intent == OpenIntent::CreateAlways ? "create-always"
                                                          : "create-new";
  log.push_back(std::string("open ") + kind + " " + path);
  if (Injected(Call::Open)) return fault_->code;
  const OsError error = real_.Open(path, intent, handle);
  // Only a successful open leaves a handle to track; an injected failure returned above.
  if (error == os_error::kNone) openHandles_.insert(handle);
  if (error == os_error::kNone && intent != OpenIntent::Read) writeHandles_.push_back(handle);
  return error;
}

OsError RecordingFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                                  std::size_t& got) {
  ++readCount;
  if (Injected(Call::Read)) {
    log.push_back("read " + std::to_string(size) + " -> failed");
    return fault_->code;
  }
  // The counter is at least 1 here, so the default 0 never matches.
  if (readCount == failReadAt) {
    log.push_back("read " + std::to_string(size) + " -> failed");
    return failReadCode;
  }
  const OsError error = real_.Read(handle, buffer, size, got);
  log.push_back("read " + std::to_string(size) + " -> " + std::to_string(got));
  return error;
}

OsError RecordingFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                                   std::size_t& written) {
  ++writes_;
  log.push_back("write " + std::to_string(size));
  writeSizes.push_back(size);
  if (Injected(Call::Write)) return fault_->code;
  if (writes_ == failWriteAt) return failWriteCode;
  // A write of 128 really stores 127 bytes, while the log and writeSizes keep the 128 asked for.
  // An empty write is passed on whole, as size - 1 would wrap.
  if (writes_ == shortWriteAt && size > 0) {
    const OsError error = real_.Write(handle, data, size - 1, written);
    return error;
  }
  return real_.Write(handle, data, size, written);
}

OsError RecordingFileSystem::FlushToDisk(FileHandle handle) {
  log.push_back("flush");
  if (Injected(Call::FlushToDisk)) return fault_->code;
  // Unlike the counted fault, a nonzero code here fails each flush until the test resets it;
  // failDelete and failRename work the same way.
  if (failFlush) return failFlush;
  return real_.FlushToDisk(handle);
}

OsError RecordingFileSystem::Close(FileHandle handle) {
  log.push_back("close");
  // Forgotten before the real close, as the system may give the same handle value to a later file,
  // which would then pass for one opened for writing.
  writeHandles_.erase(std::remove(writeHandles_.begin(), writeHandles_.end(), handle),
                      writeHandles_.end());
  openHandles_.erase(handle);
  const OsError error = real_.Close(handle);
  return Injected(Call::Close) ? fault_->code : error;
}

// Neither logged nor counted. Files opened for reading keep their real type even when
// unknownFileType is set.
FileType RecordingFileSystem::TypeOf(FileHandle handle) {
  const bool written =
      std::find(writeHandles_.begin(), writeHandles_.end(), handle) != writeHandles_.end();
  return unknownFileType && written ? FileType::Unknown : real_.TypeOf(handle);
}

OsError RecordingFileSystem::FindEntry(const std::string& path, DirectoryEntry& entry) {
  log.push_back("find " + path);
  if (Injected(Call::FindEntry)) return fault_->code;
  return real_.FindEntry(path, entry);
}

OsError RecordingFileSystem::Delete(const std::string& path) {
  log.push_back("delete " + path);
  if (Injected(Call::Delete)) return fault_->code;
  if (failDelete) return failDelete;
  return real_.Delete(path);
}

OsError RecordingFileSystem::Rename(const std::string& from, const std::string& to) {
  log.push_back("rename " + from + " " + to);
  if (Injected(Call::Rename)) return fault_->code;
  if (failRename) return failRename;
  return real_.Rename(from, to);
}

// Logged and then passed on, so the wait is as long as the wrapped file system makes it; no fault
// can be injected here.
void RecordingFileSystem::Pause(unsigned milliseconds) {
  log.push_back("pause " + std::to_string(milliseconds));
  real_.Pause(milliseconds);
}

}  // namespace lorvex::test
