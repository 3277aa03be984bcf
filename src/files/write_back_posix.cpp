// The write-back into a file with several names on POSIX: a rename would
// part the name it came by from the others, so the converted text goes into
// the file's own inode, through a journal that a killed run leaves for the
// next one (journal_posix.cpp). Also what such a journal means when the file
// is opened again: settled before it is replaced, refused while it is read.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "files/replaceable_file_posix.h"
#include "files/temp_registry_posix.h"

namespace lorvex::replace {

using posix::FdOwner;
using posix::OpenedFile;

// The temporary file is durable: it becomes the journal, and the converted
// text goes into the file's own inode from the first byte that differs.
// Signals wait until that is done; a kill does not, and the next run
// finishes it from the journal, through whichever name it opens.
Failure PosixReplaceableFile::WriteBack() {
  posix::SignalsBlocked blocked;
  const int folder = file_.folder.Get();
  FdOwner out(
      posix::OpenAt(folder, file_.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (out.Get() < 0) return AbandonWith(Failure::SystemError(errno));
  struct stat st;
  if (::fstat(out.Get(), &st) != 0 || !posix::SameFile(st, file_.st)) {
    return AbandonWith(Failure::Of(Refusal::ChangedMeanwhile));
  }
  // The lease wants this descriptor to be the only one open on the file,
  // so the lock moves over to it.
  file_.fd.Reset();
  if (const int error = posix::Lock(out.Get(), false)) {
    return AbandonWith(error == EWOULDBLOCK ? Failure::Of(Refusal::ChangedMeanwhile)
                                            : Failure::SystemError(error));
  }
  if (const int error = posix::TakeLease(out.Get())) {
    return AbandonWith(posix::LockFailure(error));
  }
  Failure done = WriteBackLeased(out.Get());
  posix::GiveBackLease(out.Get());
  return done;
}

Failure PosixReplaceableFile::WriteBackLeased(int out) {
  const int folder = file_.folder.Get();
  // The last check, on the leased descriptor.
  struct stat st;
  struct stat entry;
  if (::fstat(out, &st) != 0) return AbandonWith(Failure::SystemError(errno));
  if (::fstatat(folder, file_.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !posix::SameFile(entry, file_.st) || st.st_size != file_.st.st_size ||
      !posix::SameTime(st.st_mtim, file_.st.st_mtim)) {
    return AbandonWith(Failure::Of(Refusal::ChangedMeanwhile));
  }
  struct stat temp;
  if (::fstat(temp_fd_.Get(), &temp) != 0) return AbandonWith(Failure::SystemError(errno));
  const auto newSize = static_cast<std::uint64_t>(temp.st_size);
  posix::Journal journal;
  std::vector<std::uint64_t> record;
  if (const Failure failure =
          posix::WriteJournalRecord(temp_fd_.Get(), newSize, out, st, keepDate_, record)) {
    return AbandonWith(failure);
  }
  // Space first: without it the file stays untouched.
  if (const int error = posix::ReserveSpace(out, newSize)) {
    posix::GiveBackPrivileges(out, record);
    return AbandonWith(Failure::SystemError(error));
  }
  journal.record = std::move(record);
  journal.name = JournalName(file_.name, static_cast<std::uint64_t>(file_.st.st_ino));
  journal.path = JoinPath(file_.folderPath, journal.name);
  journal.textSize = newSize;
  // The mark comes first: from the moment the journal has its name, any
  // name of the file leads to it. A mark whose journal never came is
  // passed over.
  if (const int error = posix::MarkWriteBack(out, folder, journal.name)) {
    return AbandonWith(Failure::SystemError(error));
  }
  // A journal of this file was settled when it was opened, and a live one
  // would hold the file's lock, which this run has: whatever has the
  // journal's name now is someone else's, and stays.
  // Another name is found through the mark, or by the sweep of the folder.
  const std::string plain = journal.name;
  for (int attempt = 0;; ++attempt) {
    if (::renameat2(folder, temp_name_.c_str(), folder, journal.name.c_str(), RENAME_NOREPLACE) ==
        0) {
      break;
    }
    const int error = errno;
    if (error != EEXIST || attempt == 8) {
      ::fremovexattr(out, posix::kWriteBackMark);
      return AbandonWith(Failure::SystemError(error));
    }
    journal.name = plain + "-" + posix::RandomPart();
    journal.path = JoinPath(file_.folderPath, journal.name);
    if (const int markError = posix::MarkWriteBack(out, folder, journal.name)) {
      return AbandonWith(Failure::SystemError(markError));
    }
  }
  Forget();
  // The journal's name must be durable before the file is touched.
  if (::fsync(folder) != 0 && errno != EINVAL) {
    const int error = errno;
    if (::unlinkat(folder, journal.name.c_str(), 0) != 0) {
      return Failure{Refusal::WriteBackIncomplete, error, journal.path, {}, 0};
    }
    temp_fd_.Reset();
    return Failure::SystemError(error);
  }
  journal.fd = std::move(temp_fd_);
  journal.folder.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (journal.folder.Get() < 0) journal.folder.Reset(::dup(folder));
  Failure done = posix::CompleteWriteBack(journal, out, Prefix());
  journal.fd.Reset();
  if (done.what == Refusal::System &&
      ::faccessat(folder, journal.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
    // The file may be half written: the journal, complete and durable,
    // holds the converted text, and the next run finishes the work.
    return Failure{Refusal::WriteBackIncomplete, done.code, journal.path, {}, 0};
  }
  return done;
}

Failure FinishPendingWriteBack(OpenedFile& file) {
  posix::Journal journal;
  if (const Failure failure = posix::FindJournal(file, journal)) return failure;
  if (journal.fd.Get() < 0) return {};
  if (journal.linked) {
    Failure linked = Failure::Of(Refusal::JournalLinked);
    linked.keptPath = journal.path;
    return linked;
  }
  if (journal.live) {
    Failure pending = Failure::Of(Refusal::WriteBackLive);
    pending.keptPath = journal.path;
    return pending;
  }
  return posix::SettleJournal(file, journal);
}

Failure RefusePendingWriteBack(const OpenedFile& file) {
  posix::Journal journal;
  if (const Failure failure = posix::FindJournal(file, journal)) return failure;
  if (journal.fd.Get() < 0) return {};
  int error = 0;
  const posix::JournalState state = journal.live
                                        ? posix::JournalState::Mixed
                                        : posix::RecogniseState(file.fd.Get(), journal, error);
  if (error) return Failure::SystemError(error);
  if (journal.linked || state == posix::JournalState::Old || state == posix::JournalState::Mixed) {
    Failure failure = Failure::Of(journal.linked ? Refusal::JournalLinked
                                  : journal.live ? Refusal::WriteBackLive
                                                 : Refusal::WriteBackPending);
    failure.keptPath = journal.path;
    return failure;
  }
  return {};
}

}  // namespace lorvex::replace
