// The journal of a write-back into a file with several names: the durable
// converted text, renamed ".NAME.lorvex-wb-ID" (ID: the file's index) before
// the text is written into the file, so that a run killed meanwhile leaves
// the whole text where the next run finds it.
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

// The journal of an interrupted write-back into the file at `place`, open as
// `file`, whose `info` names it: Refusal::WriteBackPending with its name
// while it waits. With `complete` (`file` being the guard), the write-back
// is completed from it instead, and told as a notice for `path`. A journal
// that is no plain file with one name and the file's owner is no journal.
Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE file,
                bool complete, const std::string& path);

// For the sweep of a folder: completes the write-back that the stale journal
// `entry` holds into the file of `entries` it names, and tells it as a
// notice; a journal whose file is gone stays, and that is told.
void CompleteStaleJournal(const Win32Folder& folder, const FolderEntry& entry,
                          const TemporaryName& parsed, const std::vector<FolderEntry>& entries);

}  // namespace lorvex::replace
