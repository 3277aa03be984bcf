// texts/: every text a program shows, one table per language, and the code
// that picks the language: lorvex-convert's here (cli_texts_*), the engine's
// and the window program's in conversion_texts_* and the string table.
//
// The words of lorvex-convert: English on POSIX; on Windows the string
// table's Japanese under the Japanese code page (932), English under any
// other, whose code page has no Japanese to write. Texts are UTF-8 (and
// names WTF-8) inside the program; the standard streams write them as the
// console or the code page needs. "%1", "%2" and "%3" stand for the values
// the caller puts in, in any order the language needs.
#pragma once

#include <initializer_list>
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
  SharingViolation,
  DiskFull,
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
  // Usage errors. %1 is an option or what was given.
  UsageNotExpected,
  UsageExcludes,  // %1 excludes %2
  UsageNeedsValue,
  UsageBadValue,
  UsageCodePage,
  UsageLockTimeout,
  UsageJobs,
  UsageOther,     // %1: the parser's own words
  UsageHelpHint,  // the last line of a usage error
  JsonNeedsMode,
  Files0WithNames,
  // Started from Explorer: the console closes with the program.
  PressAnyKey,
  // What --check found in a file: "PATH:LINE: " comes before them.
  CheckLoneLf,        // %1 lone LFs (never 0)
  CheckNoFinalBreak,  // the last line has no break
  CheckSubAtEnd,      // EOF characters (0x1A) end the file
  // --help: the usage line and what the program does; then the options,
  // a line each: "SPELLING<TAB>what it does", and a line without a tab for
  // the heading of a group; then the exit codes.
  HelpHead,
  HelpOptions,
  HelpTail,
  CheckLoneCr,    // %1 lone CRs (never 0)
  ListSeparator,  // between the parts of a list: ", "
  Empty,          // an empty file: nothing to convert
  BinaryOfKind,   // %1: the kind its signature names ("PNG image"); no --force offered
  KindImage,      // %1: the format
  KindArchive,
  KindCompressed,
  KindExecutable,
  KindDocument,
  BreaksChangedLf,  // %1 lone LFs alone
  BreaksChangedCr,  // %1 lone CRs alone
  ClauseSeparator,  // between the clauses of a message: "; "
  // Started from Explorer: what a double-click shows, and the total of a run
  // on dropped files.
  ExplorerScreen,
  ExplorerTotal,  // %1 files, %2 converted, %3 failed
  WriteBackKept,  // %1: the converted text of an interrupted run, kept aside
  JournalLinked,  // %1: the journal of an interrupted write-back
  WriteBackLive,  // %1: the journal of a running write-back
  // %1: what the rule says, %2: FILE:LINE
  LeftAloneByRule,
  // towards LF
  CheckCrLfCount,
  // %1: CR LFs, %2: lone CRs
  BreaksChangedToLf,
  // The line at the end of a run over several files.
  SummarySeparator,
  SummaryConverted,
  SummaryUnchanged,
  SummaryLeftAlone,
  SummaryFailed,
  StagedNeedsCheck,
  // %1: FILE:LINE
  StagedNormalized,
  // %1: what failed
  GitFailed,
  // %1: the system's words
  GitNotStarted,
  BreaksChangedCrLfToLf,  // %1 CR LFs alone, towards LF
  BreaksChangedCrToLf,    // %1 lone CRs alone, towards LF
};

enum class CliLanguage { English, Japanese };
CliLanguage CliLanguageInUse();

std::string CliTextOf(CliText text);
std::string EnglishCliText(CliText text);

// Makes the engine's I/O error texts speak the command line's language.
void UseCliIoErrorTexts();

// The text with %1, %2 ... replaced by `values` in order.
std::string CliTextWith(CliText text, std::initializer_list<std::string> values);

}  // namespace lorvex
