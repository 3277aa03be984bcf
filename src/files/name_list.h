// A list of names to convert (--files0-from): the file opened as the
// system's names need, and each name turned into the form the program holds.
#pragma once

#include <cstdio>
#include <string>

namespace lorvex::replace {

// Opened for reading in binary; nullptr with `error` (the system's code, for
// SystemErrorText) when it cannot be.
std::FILE* OpenNameList(const std::string& path, int& error);

// The system's code for the last read of a list that failed.
int NameListReadError();

// On POSIX the bytes are the name. On Windows a name is read as UTF-8, as git
// and most tools of today write names, and as the ANSI code page when it is
// not valid UTF-8 (which a Shift-JIS name with any two-byte character almost
// never is).
std::string NameFromList(const std::string& bytes);

}  // namespace lorvex::replace
