// The journal of a write-back into a file with several names: the durable
// converted text, followed by the record that binds it to that file in the
// state the write-back started from (journal_record.h), renamed
// ".NAME.lorvex-wb-ID" (ID: the file's index) before the first byte is
// written into the file. A run killed meanwhile leaves the whole text where
// the next run finds it, through the name it used or any other name of the
// file in that folder; the next run finishes the write-back only while the
// file holds the old text, the new text or the new text over a part of the
// old, and otherwise keeps the journal aside (".NAME.lorvex-kept-...") with
// a message and never applies it.
//
// On Windows the file's identity is the volume serial and the file index;
// the owner is not recorded, but a journal counts only when it has the
// owner of the file it would complete. Nobody writes meanwhile: the guard
// that the write-back holds shares no writing.
#pragma once

#include <string>
#include <vector>

#include "files/file_access_win32.h"

namespace lorvex::replace {

// The file's name as the names of its temporary files and journal hold it:
// cut to leave room within the 255 characters of one name.
inline constexpr std::size_t kNameStemLength = 200;
std::wstring NameStem(const std::wstring& name);
std::wstring JournalName(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& info);

// Written after the converted text (`newSize` bytes) in the durable
// temporary file `temp` before it becomes the journal, and made durable:
// what binds it to the file `file` (held, and read through), which `info`
// describes. `keepDate`: the file keeps the times it has now.
Failure WriteJournalRecord(HANDLE temp, std::uint64_t newSize, HANDLE file,
                           const BY_HANDLE_FILE_INFORMATION& info, bool keepDate);

// Reserves the space of `newSize` bytes for `file`, now `oldSize` bytes,
// without changing its size or text: 0, or the error that says the space
// cannot be had. A file system that cannot reserve is written as it is.
DWORD ReserveSpace(HANDLE file, std::uint64_t oldSize, std::uint64_t newSize);

// The journal of an interrupted write-back into the file at `place`, open as
// `file`, whose `info` names it: Refusal::WriteBackPending with its name
// while it waits, Refusal::JournalLinked when it has gained a name. With
// `complete` (`file` being the guard), the write-back is finished from it
// instead, or the journal kept aside, and either told as a notice for
// `path`. Whatever is no journal of this very file is passed over.
Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE file,
                bool complete, const std::string& path);

// For the sweep of a folder: settles the stale journal `entry` with the file
// of `entries` it names, as Journal does, and tells it as a notice.
void CompleteStaleJournal(const Win32Folder& folder, const FolderEntry& entry,
                          const TemporaryName& parsed, const std::vector<FolderEntry>& entries);

}  // namespace lorvex::replace
