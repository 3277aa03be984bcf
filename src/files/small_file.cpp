/*
 * Reads a file through the read-only open in blocks of up to 64 KiB, and hands over its text only
 * when it is whole and within the limit.
 */
#include <cerrno>

#include "files/folder.h"
#include "files/replace.h"

namespace lorvex::replace {

// False with `failure` unset means the file is longer than `limit`; on every false return `text`
// is empty.
bool ReadWholeFile(const FileRef& file, std::size_t limit, std::string& text, Failure& failure) {
  failure = {};
  text.clear();
  const auto opened = ReadOnlyFile::Open(file, failure);
  if (!opened) return false;
  char buffer[65536];
  try {
    while (const std::size_t got = opened->Read(buffer, sizeof buffer)) {
      text.append(buffer, got);
      // Stops an oversized file early, at most one buffer past the limit.
      if (text.size() > limit) break;
    }
  } catch (const SystemFailure& error) {
    failure = Failure::SystemError(error.Code());
  } catch (...) {
    // An append that runs out of memory ends here too, reported as EIO.
    failure = Failure::SystemError(EIO);
  }
  if (failure || text.size() > limit) {
    text.clear();
    return false;
  }
  return true;
}

#ifdef _WIN32
// Windows opens a file for reading in one call: the whole way is the way.
bool ReadSmallFile(const FileRef& file, std::size_t limit, std::string& text, Failure& failure,
                   bool) {
  return ReadWholeFile(file, limit, text, failure);
}
#endif

}  // namespace lorvex::replace
