// What the POSIX files of lorvex-convert's replace in place share: a file
// opened for reading together with the folder that holds it, the checks and
// metadata of a file to replace, locks, and the journal of a write-back.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/folder.h"
#include "files/posix_io.h"
#include "files/replace.h"

namespace lorvex::replace::posix {

// A regular file open for reading, and the entry that names it: `name` in
// the folder open as `folder`. Whatever is checked or replaced later is
// checked on these descriptors.
struct OpenedFile {
  FdOwner folder;
  std::string folderPath;  // for messages: the folder part of `path`
  std::string name;
  std::string path;  // as the user sees it
  FdOwner fd;
  struct stat st {};
};

// Opens `file` without waiting for a writer (a FIFO) or taking a terminal.
// An entry of an open folder is never followed: one that is not a regular
// file by now answers Refusal::PassedOver. A named path is opened through the
// system, which follows a link in it; the entry that holds the file it leads
// to is then found and checked to be that file.
Failure OpenFile(const FileRef& file, OpenedFile& opened);

// The descriptor of an open folder.
int FolderDescriptor(const Folder& folder) noexcept;

// Takes the lock that keeps two runs on one file apart. 0, EWOULDBLOCK when
// another holds it and `wait` is false, ETIMEDOUT when it still does after
// LockTimeout(), or the system's error. A file system without locks counts
// as locked.
int Lock(int fd, bool wait);

// May the user replace this file? (write permission, no immutable mark, the
// owner and group can be kept)
Failure CheckReplaceable(int fd, const struct stat& st);

// Gives the complete temporary file `to` the owner, extended attributes,
// mode and, with `keepDate`, the times of the file as it was (`start`,
// read through `from`).
Failure CopyMetadata(int from, int to, const struct stat& start, bool keepDate);

// A journal left in the file's folder for the file itself, if any: its name
// in `journal`, open in `fd` (-1 when there is none), and whether a live run
// holds it. A failure when it cannot be looked for.
Failure FindJournal(const OpenedFile& file, std::string& journal, FdOwner& fd, bool& live);

// Puts the converted text of `journal` (open as `journalFd`) from offset
// `from` on into the file `target` (open for writing; before `from` the two
// are alike), makes it durable and removes the journal. `takeTimes`: the
// file gets the journal's times.
Failure CompleteWriteBack(int folder, const std::string& journal, const std::string& journalPath,
                          int journalFd, int target, std::uint64_t from, bool takeTimes);

// The temporary files among `entries` of the open folder that no live run
// holds: removed, or, for a journal, their write-back completed first; each
// told as a Notice.
void SweepStaleTemporaries(int folder, const std::string& folderPath,
                           const std::vector<FolderEntry>& entries);

}  // namespace lorvex::replace::posix
