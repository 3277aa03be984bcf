// A file with several hard links is converted by writing the new text back
// into the file itself. A kill in the middle of that would leave it half old,
// half new, so the complete, durable temporary file is first renamed to a
// journal, ".NAME.lorvex-wb-INODE", that says which file it completes. Any
// later run that meets the journal with no live run holding it finishes the
// write-back from it before anything else, and says so.
//
// A live run holds a lock on each of its temporary files. One that nobody
// holds is a leftover of a run that was killed: it is removed.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "files/posix_files.h"

namespace lorvex::replace::posix {
namespace {

constexpr int kProbeFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Takes the lock of a temporary file: true when no live run holds it. A file
// system without locks cannot tell, and its temporary files are left alone.
bool Unheld(int fd) {
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// A journal is trusted only as what this program makes: a regular file with
// one name, owned by the owner of the file it completes. Another user cannot
// make one for a file that is not theirs.
bool TrustedJournal(const struct stat& journal, const struct stat& target) {
  return S_ISREG(journal.st_mode) && journal.st_nlink == 1 && journal.st_uid == target.st_uid;
}

// The file a journal completes: its entry in the folder, which must still be
// the file with the journal's file ID. A cut name is looked for among the
// entries that begin with it.
bool FindTarget(int folder, const TemporaryName& parsed, const std::vector<FolderEntry>& entries,
                std::string& name) {
  auto matches = [&](const std::string& candidate) {
    struct stat st;
    return ::fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_ino) == parsed.fileId;
  };
  if (!parsed.targetCut) {
    if (!matches(parsed.target)) return false;
    name = parsed.target;
    return true;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.name.compare(0, parsed.target.size(), parsed.target) == 0 &&
        !IsTemporaryName(entry.name) && matches(entry.name)) {
      name = entry.name;
      return true;
    }
  }
  return false;
}

void CompleteStaleJournal(int folder, const std::string& folderPath, const std::string& journal,
                          int journalFd, const struct stat& journalSt, const TemporaryName& parsed,
                          const std::vector<FolderEntry>& entries) {
  const std::string journalPath = JoinPath(folderPath, journal);
  std::string name;
  if (!FindTarget(folder, parsed, entries, name)) {
    // The file it was for is gone: the journal holds the only converted
    // text there is, and stays.
    Failure pending = Failure::Of(Refusal::WriteBackPending);
    pending.keptPath = journalPath;
    AddNotice({journalPath, journalPath, true, pending});
    return;
  }
  const std::string path = JoinPath(folderPath, name);
  FdOwner target(OpenAt(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (target.Get() < 0 || ::fstat(target.Get(), &st) != 0) {
    AddNotice({path, journalPath, true, Failure::SystemError(errno)});
    return;
  }
  if (static_cast<std::uint64_t>(st.st_ino) != parsed.fileId || !TrustedJournal(journalSt, st)) {
    return;
  }
  if (const int error = Lock(target.Get(), true)) {
    Failure failure =
        error == ETIMEDOUT ? Failure::Of(Refusal::Locked) : Failure::SystemError(error);
    if (error == ETIMEDOUT) failure.code = static_cast<int>(LockTimeout().count());
    AddNotice({path, journalPath, true, failure});
    return;
  }
  const Failure done =
      CompleteWriteBack(folder, journal, journalPath, journalFd, target.Get(), 0, true);
  AddNotice({path, journalPath, true, done});
}

}  // namespace

Failure FindJournal(const OpenedFile& file, std::string& journal, FdOwner& fd, bool& live) {
  journal = JournalName(file.name, static_cast<std::uint64_t>(file.st.st_ino));
  fd.Reset(OpenAt(file.folder.Get(), journal.c_str(), kProbeFlags));
  if (fd.Get() < 0) return errno == ENOENT ? Failure{} : Failure::SystemError(errno);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Failure::SystemError(errno);
  if (!TrustedJournal(st, file.st)) {
    fd.Reset();
    return {};
  }
  live = !Unheld(fd.Get());
  return {};
}

Failure CompleteWriteBack(int folder, const std::string& journal, const std::string& journalPath,
                          int journalFd, int target, std::uint64_t from, bool takeTimes) {
  struct stat st;
  if (::fstat(journalFd, &st) != 0) return Failure::SystemError(errno);
  try {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    CopyRange(journalFd, target, static_cast<off_t>(from), size - std::min(from, size));
    if (::ftruncate(target, st.st_size) != 0) throw SystemFailure(errno);
    if (takeTimes) {
      const timespec times[2] = {st.st_atim, st.st_mtim};
      if (::futimens(target, times) != 0) throw SystemFailure(errno);
    }
    if (::fsync(target) != 0) throw SystemFailure(errno);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  // The file is whole and durable: the journal has done its work. Should its
  // removal be lost in a crash, the next run writes the same text again.
  if (::unlinkat(folder, journal.c_str(), 0) != 0 && errno != ENOENT) {
    return Failure::Leftover(journalPath, errno);
  }
  return {};
}

void SweepStaleTemporaries(int folder, const std::string& folderPath,
                           const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    TemporaryName parsed;
    if (!ParseTemporaryName(entry.name, parsed)) continue;
    const std::string path = JoinPath(folderPath, entry.name);
    FdOwner fd(OpenAt(folder, entry.name.c_str(), kProbeFlags));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
      // Gone meanwhile, or a link that is no file of ours.
      if (errno != ENOENT && errno != ELOOP) {
        AddNotice({path, path, parsed.journal, Failure::SystemError(errno)});
      }
      continue;
    }
    if (!S_ISREG(st.st_mode) || !Unheld(fd.Get())) continue;
    if (parsed.journal) {
      CompleteStaleJournal(folder, folderPath, entry.name, fd.Get(), st, parsed, entries);
      continue;
    }
    const std::string target = JoinPath(folderPath, parsed.target);
    if (::unlinkat(folder, entry.name.c_str(), 0) == 0) {
      AddNotice({target, path, false, {}});
    } else if (errno != ENOENT) {
      AddNotice({target, path, false, Failure::Leftover(path, errno)});
    }
  }
}

}  // namespace lorvex::replace::posix
