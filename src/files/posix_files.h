// What the POSIX files of lorvex-convert's replace in place share: a file
// opened for reading together with the folder that holds it, the checks and
// metadata of a file to replace, locks, and the journal of a write-back.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/folder.h"
#include "files/journal_record.h"
#include "files/posix_io.h"
#include "files/replace.h"

namespace lorvex::replace::posix {

// A regular file open for reading, and the entry that names it: `name` in
// the folder open as `folder`. Whatever is checked or replaced later is
// checked on these descriptors.
struct OpenedFile {
  SharedFd folder;
  std::string folderPath;  // for messages: the folder part of `path`
  std::string name;
  std::string path;  // as the user sees it
  FdOwner fd;
  struct stat st {};
  // No journal can be beside the name: the folder's listing, read before
  // the file was opened, holds none for it. Its mark is still followed.
  bool noJournalBeside = false;
  // Leftovers of a run on this name must be looked for by name: no sweep of
  // the folder's listing has found them.
  bool probeLeftovers = false;
  // Marked immutable or append-only, as the system told with `st`: 1 yes,
  // 0 no, -1 not told.
  int immutable = -1;
  // What taking the lock right after the open gave (see Lock), or -1 when
  // it was not asked for.
  int lockError = -1;
};

// fstat, and whether the file is marked immutable or append-only (1, 0, or
// -1 when the system does not tell), in one call where it can.
int StatOpenFile(int fd, struct stat& st, int& immutable) noexcept;

// Opens `file` without waiting for a writer (a FIFO) or taking a terminal.
// An entry of an open folder is never followed: one that is not a regular
// file by now answers Refusal::PassedOver. A named path is opened through the
// system, which follows a link in it; the entry that holds the file it leads
// to is then found and checked to be that file.
// `lock`: the lock is tried, without waiting, before the file is looked
// at, so that what is looked at is the file as it is once locked.
Failure OpenFile(const FileRef& file, OpenedFile& opened, bool lock = false);

// The descriptor of an open folder.
int FolderDescriptor(const Folder& folder) noexcept;

// Takes the lock that keeps two runs on one file apart. 0, EWOULDBLOCK when
// another holds it and `wait` is false, ETIMEDOUT when it still does after
// LockTimeout(), or the system's error. A file system without locks counts
// as locked.
int Lock(int fd, bool wait);

// A write lease on `fd`, which must be the only descriptor open on the file
// anywhere: no other process has the file open, and none can open it until
// GiveBackLease. Another holder is waited for as a lock is. 0 (also where
// the file system has no leases: the lock alone then keeps other runs away),
// ETIMEDOUT, or the system's error.
int TakeLease(int fd);
void GiveBackLease(int fd);

// The failure that an error of Lock or TakeLease makes.
Failure LockFailure(int error);

// The user this process runs as, asked once: it never changes in a run.
uid_t EffectiveUser() noexcept;

// May the user replace this file? (write permission, no immutable mark, the
// owner and group can be kept)
// `immutable` as StatOpenFile told it.
Failure CheckReplaceable(int fd, const struct stat& st, int immutable);

// Gives the complete temporary file `to` the owner, extended attributes,
// mode and, with `keepDate`, the times of the file as it was (`start`,
// read through `from`). `toBefore`: how `to` was found before.
Failure CopyMetadata(int from, int to, const struct stat& start, bool keepDate,
                     struct stat* toBefore = nullptr);

// The extended attribute that marks a file while a write-back into it runs:
// it names the journal, so that any name of the file leads to it.
inline constexpr char kWriteBackMark[] = "user.lorvex.writeback";

// The journal of a write-back into one file, as found for that file.
struct Journal {
  FdOwner folder;  // the folder that holds it
  std::string name;
  std::string path;  // for messages
  FdOwner fd;        // -1 when the file has none
  std::uint64_t textSize = 0;
  std::vector<std::uint64_t> record;  // what binds it, as read or written
  bool live = false;                  // a live run holds it
  bool linked = false;  // it has gained a name (a snapshot): nobody decides for the user
};

// Looks for a journal of `file`: beside its name and, for a file with several
// names, where the mark on the file says. Anything that is not a journal of
// this very file (device, inode, generation, owner) is not looked at further.
// A failure when whether there is one cannot be told.
Failure FindJournal(const OpenedFile& file, Journal& journal);

using record::JournalState;
// `error`: the state could not be read.
JournalState RecogniseState(int file, const Journal& journal, int& error);

// Written after the converted text in the durable temporary file `temp`
// (`newSize` bytes) before it becomes the journal: what binds it to the
// file `file` (open, leased, checked) in its present state.
// `keepDate`: the file keeps the times it has now.
Failure WriteJournalRecord(int temp, std::uint64_t newSize, int file, const struct stat& st,
                           bool keepDate, std::vector<std::uint64_t>& record);

// Marks `file` as written back from the journal `journal` in `folder`. A
// file system without extended attributes leaves the journal beside the
// name as the only way to it. 0, or the error that keeps the mark off.
int MarkWriteBack(int file, int folder, const std::string& journal);

// Reserves the space of `size` bytes for `file` without changing its size:
// 0, or the error that says the space cannot be had.
int ReserveSpace(int file, std::uint64_t size);

// Writing, and even reserving space, takes away what only the owner or root
// may set: the set-user-ID and set-group-ID bits and security.capability.
// Gives them back as `record` has them: 0 or the error.
int GiveBackPrivileges(int target, const std::vector<std::uint64_t>& record);

// Puts the converted text of the journal from offset `from` on into the file
// `target` (open for writing; before `from` the two are alike), gives back
// what writing takes away (the set-user-ID and set-group-ID bits,
// security.capability), makes it durable and removes the mark and the
// journal.
Failure CompleteWriteBack(const Journal& journal, int target, std::uint64_t from);

// Finishes the journal of `file` (locked by this run, no live run on the
// journal) as its state allows: the write-back is completed, or the journal
// is kept under a name of its own when the file holds something else.
// Either way the next look finds no journal; each is told as a Notice.
// Done under a write lease: a file open elsewhere is waited for as a locked
// one. Afterwards `file.fd` is another descriptor of the file, which holds
// the lock.
Failure SettleJournal(OpenedFile& file, Journal& journal);

// Removes the temporary file `name` (of the file `target`) from the open
// folder when it is a leftover: regular, the user's, with one name and held
// by no live run; told as a Notice.
enum class Leftover { None, Removed, Kept };
Leftover RemoveStaleTemporary(int folder, const std::string& folderPath, const std::string& name,
                              const std::string& target);

// A name part nobody can foresee: a key drawn once per process, and a count.
std::string RandomPart();

// The first names every run tries for a temporary file of `name`, in order
// (`which` from 0): the ones a later run looks for by name, without listing
// the folder. Only when all are taken does a name nobody can foresee follow.
inline constexpr int kKnownNames = 4;
std::string KnownPart(const std::string& name, int which);

// How a name that may be one of this program's files is opened to be looked
// at: never followed, never waited for, never a terminal.
inline constexpr int kProbeFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// The record at the end of a journal, checked; its text size in `textSize`.
bool ReadJournalRecord(int fd, const struct stat& st, std::vector<std::uint64_t>& words,
                       std::uint64_t& textSize);

// Takes the lock of a temporary file: true when no live run holds it. A file
// system without locks cannot tell, and its temporary files are left alone.
bool Unheld(int fd);

// What opening a name that may be a journal can meet without it being one:
// nothing, a link, something the user may not read.
bool NoJournal(int error);

// Opens `name` in `folder` as a journal of the file `fd`/`st`: regular, of
// the file's owner, with a record that binds it to that very file. An error
// that leaves this unknown in `error`.
bool OpenJournal(int folder, const std::string& name, int fd, const struct stat& st,
                 Journal& journal, int* error = nullptr);

// The temporary files among `entries` of the open folder that no live run
// holds: removed, or, for a journal, their write-back completed first; each
// told as a Notice.
void SweepStaleTemporaries(int folder, const std::string& folderPath,
                           const std::vector<FolderEntry>& entries);

}  // namespace lorvex::replace::posix
