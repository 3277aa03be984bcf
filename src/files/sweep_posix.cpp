// The sweep of a folder: the temporary files and journals that killed runs
// left there, found in its listing. A temporary file nobody holds is
// removed; a journal's write-back is finished first (see journal_posix.cpp
// for what binds a journal to its file).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/journal_record.h"
#include "files/posix_files.h"

namespace lorvex::replace::posix {
namespace {

using record::kInode;

// The entry of `folder` that is the file with the record's inode: the
// journal's own name first, then any other.
bool FindTarget(int folder, const TemporaryName& parsed, std::uint64_t inode,
                const std::vector<FolderEntry>& entries, std::string& name) {
  auto matches = [&](const std::string& candidate) {
    struct stat st;
    return ::fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_ino) == inode;
  };
  if (!parsed.targetCut && matches(parsed.target)) {
    name = parsed.target;
    return true;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.kind == EntryKind::File && !IsTemporaryName(entry.name) && matches(entry.name)) {
      name = entry.name;
      return true;
    }
  }
  return false;
}

void SweepJournal(int folder, const std::string& folderPath, const FolderEntry& entry,
                  const TemporaryName& parsed, const std::vector<FolderEntry>& entries) {
  FdOwner probe(OpenAt(folder, entry.name.c_str(), kProbeFlags));
  struct stat js;
  std::vector<std::uint64_t> words;
  std::uint64_t textSize = 0;
  if (probe.Get() < 0 || ::fstat(probe.Get(), &js) != 0 || !S_ISREG(js.st_mode) ||
      !ReadJournalRecord(probe.Get(), js, words, textSize) || words[kInode] != parsed.fileId) {
    return;
  }
  probe.Reset();
  std::string name;
  const std::string journalPath = JoinPath(folderPath, entry.name);
  if (!FindTarget(folder, parsed, words[kInode], entries, name)) {
    // Its file has no name here: any name it has elsewhere leads here
    // through the mark, and until then the journal stays.
    return;
  }
  OpenedFile file;
  file.folder.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  file.folderPath = folderPath;
  file.name = name;
  file.path = JoinPath(folderPath, name);
  file.fd.Reset(OpenAt(folder, name.c_str(), kProbeFlags));
  if (file.folder.Get() < 0 || file.fd.Get() < 0 || ::fstat(file.fd.Get(), &file.st) != 0 ||
      !S_ISREG(file.st.st_mode)) {
    return;
  }
  Journal journal;
  journal.path = journalPath;
  if (!OpenJournal(folder, entry.name, file.fd.Get(), file.st, journal) || journal.live) return;
  journal.folder.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (journal.linked) {
    Failure linked = Failure::Of(Refusal::JournalLinked);
    linked.keptPath = journalPath;
    AddNotice({file.path, journalPath, true, linked});
    return;
  }
  if (const int error = Lock(file.fd.Get(), true)) {
    Failure failure =
        error == ETIMEDOUT ? Failure::Of(Refusal::Locked) : Failure::SystemError(error);
    if (error == ETIMEDOUT) failure.code = static_cast<int>(LockTimeout().count());
    AddNotice({file.path, journalPath, true, failure});
    return;
  }
  if (const Failure failure = SettleJournal(file, journal)) {
    AddNotice({file.path, journalPath, true, failure});
  }
}

}  // namespace

void SweepStaleTemporaries(int folder, const std::string& folderPath,
                           const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    TemporaryName parsed;
    if (entry.kind != EntryKind::File || !ParseTemporaryName(entry.name, parsed)) continue;
    if (parsed.journal) {
      SweepJournal(folder, folderPath, entry, parsed, entries);
      continue;
    }
    RemoveStaleTemporary(folder, folderPath, entry.name, parsed.target);
  }
}

Leftover RemoveStaleTemporary(int folder, const std::string& folderPath, const std::string& name,
                              const std::string& target) {
  FdOwner fd(OpenAt(folder, name.c_str(), kProbeFlags));
  if (fd.Get() < 0) {
    const int error = errno;
    if (error == ENOENT) return Leftover::None;
    // What may be a leftover and cannot be looked at for a reason of the
    // system's, not of its owner's, is told.
    if (!NoJournal(error)) {
      AddNotice({JoinPath(folderPath, target), JoinPath(folderPath, name), false,
                 Failure::SystemError(error)});
    }
    return Leftover::Kept;
  }
  struct stat st;
  // Whatever cannot be looked at, has another name or another owner is
  // not ours to remove.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_uid != EffectiveUser() || !Unheld(fd.Get())) {
    return Leftover::Kept;
  }
  const std::string path = JoinPath(folderPath, name);
  const std::string targetPath = JoinPath(folderPath, target);
  if (::unlinkat(folder, name.c_str(), 0) == 0) {
    AddNotice({targetPath, path, false, {}});
    return Leftover::Removed;
  }
  if (errno == ENOENT) return Leftover::None;
  AddNotice({targetPath, path, false, Failure::Leftover(path, errno)});
  return Leftover::Kept;
}

}  // namespace lorvex::replace::posix
