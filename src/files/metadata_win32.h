// What a replaced file keeps on Windows: its attributes, its creation time
// and, with --keep-date, its modification time, carried by the temporary
// file itself; ReplaceFileW keeps the ACL where it is used.
#pragma once

#include <windows.h>

#include <string>

#include "files/replace.h"

namespace lorvex::replace {

// The times of `start` on the open temporary file.
Failure GiveTimes(HANDLE temp, const BY_HANDLE_FILE_INFORMATION& start, bool keepDate);
// The attributes of `start` that a file keeps, on the open temporary file.
Failure GiveAttributes(HANDLE temp, const BY_HANDLE_FILE_INFORMATION& start);

// Wine's ReplaceFileW moves the file aside before the new one takes its
// name, so that a kill in between leaves no file under the name; a rename
// over the name is one step, and the temporary file already carries what
// Wine keeps of the old one (attributes and times).
bool ReplaceMovesTheFileAside();

}  // namespace lorvex::replace
