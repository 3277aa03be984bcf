// The journal of a write-back into a file with several names: the durable
// converted text, renamed ".NAME.lorvex-wb-ID" (ID: the file's index) before
// the text is written into the file, so that a run killed meanwhile leaves
// the whole text where the next run finds it.
#pragma once

#include <string>

#include "platform/file_access_win32.h"

namespace lorvex::replace {

// The file's name as the names of its temporary files and journal hold it:
// cut to leave room within the 255 characters of one name.
std::wstring NameStem(const std::wstring& name);
std::wstring JournalName(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& info);

// The journal of an interrupted write-back into this file, if there is one:
// Refusal::WriteBackPending with its name. Given the `guard` (or null), the
// write-back is completed through it instead, and `keptPath` names the
// journal, with no failure.
Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE guard);

}  // namespace lorvex::replace
