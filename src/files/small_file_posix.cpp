// A small file read whole on POSIX: one open, one fstat, one look for a
// journal and the reads, where opening it as a file to convert would also
// duplicate the folder's descriptor and change the file's flags. A tree with
// rules files in every folder pays this for each of them.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/posix_files.h"

namespace lorvex::replace {
namespace {

// Anything by the name the file's journal would have, or no answer.
bool JournalThere(int folder, const std::string& name, const struct stat& st) {
  struct stat journal;
  const std::string journalName = JournalName(name, static_cast<std::uint64_t>(st.st_ino));
  return ::fstatat(folder, journalName.c_str(), &journal, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

}  // namespace

bool ReadSmallFile(const FileRef& file, std::size_t limit, std::string& text, Failure& failure,
                   bool journalListed) {
  if (!file.folder) return ReadWholeFile(file, limit, text, failure);
  failure = {};
  text.clear();
  const int folder = posix::FolderDescriptor(*file.folder);
  // O_NONBLOCK: a FIFO swapped in since the listing cannot hold the open up.
  posix::FdOwner fd(
      posix::OpenAt(folder, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) {
    // Gone, or become a link since the listing: no file to read, as for
    // any other file of the walk.
    failure = errno == ELOOP || errno == ENOENT ? Failure::Of(Refusal::PassedOver)
                                                : Failure::SystemError(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) {
    failure = Failure::SystemError(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failure = Failure::Of(Refusal::PassedOver);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > limit) return false;
  // A write-back of an interrupted run goes only into a file with another
  // name; its journal, found by the file's identity, may outlive that name.
  // Either way the full open settles what was left half written. A journal
  // that a killed run left is in the listing; one that a live run makes now
  // is for a file with another name, which takes the full open anyway.
  if (st.st_nlink > 1 || (journalListed && JournalThere(folder, file.name, st))) {
    fd.Reset();
    return ReadWholeFile(file, limit, text, failure);
  }
  // Up to the end: a read that stops short at the size seen or beyond has met
  // it, and no second read is needed to learn that. A file that grows
  // meanwhile is read as far as the limit allows.
  const std::size_t seen = static_cast<std::size_t>(st.st_size);
  std::size_t used = 0;
  text.resize(seen + 1);
  for (;;) {
    if (used == text.size()) text.resize(std::min(limit + 1, text.size() * 2 + 4096));
    const std::size_t wanted = text.size() - used;
    const ssize_t n = posix::ReadSome(fd.Get(), text.data() + used, wanted);
    if (n < 0) {
      failure = Failure::SystemError(errno);
      text.clear();
      return false;
    }
    used += static_cast<std::size_t>(n);
    if (used > limit) {
      text.clear();
      return false;
    }
    if (n == 0 || (used >= seen && static_cast<std::size_t>(n) < wanted)) break;
  }
  text.resize(used);
  return true;
}

}  // namespace lorvex::replace
