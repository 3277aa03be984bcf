// The words of lorvex-convert: English on POSIX, the string table's Japanese
// texts on Windows. "%1", "%2" and "%3" stand for the values the caller puts
// in, in any order the language needs.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace lorvex {

enum class CliText {
  Folder,
  LinkToFolder,
  NotRegular,
  ReadOnly,
  Immutable,
  OtherOwner,
  ChangedMeanwhile,
  WriteBackIncomplete,  // %1: where the converted text is kept
  TemporaryLeft,        // %1: the temporary file, %2: why it stays
  NoMatch,
  NameNotInCodePage,
  Locked,                 // %1: how many seconds were waited
  WriteBackPending,       // %1: the journal that holds the converted text
  StaleTemporaryRemoved,  // %1: the temporary file of an interrupted run
  WriteBackCompleted,     // %1: the journal the text came from
  AttributeNotKept,       // %1: the extended attribute, %2: why
  EmptyListedName,        // %1: which name of --files0-from, from 1
  Binary,
  DataAfterEndOfText,
  Converted,      // %1: the encoding
  BreaksChanged,  // %1: lone LFs, %2: lone CRs
  BreakAdded,
  SubRemoved,
  Unchanged,
  StandardInputAlone,
  Progress,  // %1 files, %2 MiB, %3 MiB/s
  // The standard streams.
  StandardOutput,  // the name a failure of standard output is told under
  InputIsOutput,
  OddUtf16,  // a UTF-16 byte-order mark and an odd length: left alone as binary
  // What --check found in a file: "PATH:LINE: " comes before them.
  CheckBreaks,        // %1 lone LFs, %2 lone CRs
  CheckNoFinalBreak,  // appended: the last line has no break
  CheckSubAtEnd,      // appended: EOF characters (0x1A) end the file
};

std::string CliTextOf(CliText text);

// The text with %1, %2 ... replaced by `values` in order.
std::string CliTextWith(CliText text, std::initializer_list<std::string> values);

// A path as UTF-8, for JSON: on Windows the ANSI code page's bytes
// converted, or nothing when some of them make no character; on POSIX the
// name's own bytes, which may or may not be UTF-8.
std::optional<std::string> PathAsUtf8(const std::string& path);

}  // namespace lorvex
