/*
 * Holds the English wording of the command-line messages and passes paths through as they are.
 * CliTextOf turns an enumerator into a fixed sentence in which %1, %2 and %3 are still unfilled;
 * CliTextWith is the call that puts values in. A marker here must agree with the values listed
 * beside its enumerator in the header, and with the Windows string table, since callers pass the
 * same values on both systems.
 */
#include "platform/cli_texts.h"

namespace lorvex {

std::string CliTextOf(CliText text) {
  // There is no default label, so a compiler that checks switches over enums can point out an
  // enumerator without a text.
  switch (text) {
    case CliText::Folder:
      return "is a folder (use -r to convert the files in it)";
    case CliText::LinkToFolder:
      return "is a link to a folder, which is not followed";
    case CliText::NotRegular:
      return "is not a regular file";
    case CliText::ReadOnly:
      return "not writable; left as it is";
    case CliText::Immutable:
      return "immutable or append-only; left as it is";
    case CliText::OtherOwner:
      return "belongs to another user or group; left as it is";
    case CliText::ChangedMeanwhile:
      return "changed during the conversion; left as it is";
    case CliText::WriteBackIncomplete:
      return "could not write the converted text back; it is kept in %1";
    case CliText::TemporaryLeft:
      return "could not remove the temporary file %1: %2";
    case CliText::NameNotInCodePage:
      return "the name cannot be written in the system's code page; passed over";
    case CliText::Locked:
      return "held by another process for more than %1 s; left as it is";
    case CliText::WriteBackPending:
      // The two literals join into one, and the space before the break keeps the last words apart.
      return "the converted text of an interrupted run waits in %1; run without --check to finish "
             "it";
    case CliText::StaleTemporaryRemoved:
      return "removed %1, a temporary file left by an interrupted run";
    case CliText::WriteBackCompleted:
      return "completed an interrupted write-back from %1";
    case CliText::AttributeNotKept:
      return "the extended attribute %1 could not be kept (%2); left as it is";
    case CliText::EmptyListedName:
      return "name %1 is empty";
    case CliText::NoMatch:
      return "no file matches";
    case CliText::Binary:
      return "binary file; not converted (use --force to convert it)";
    case CliText::DataAfterEndOfText:
      return "data follows the EOF character (0x1A); the file was not converted";
    case CliText::Converted:
      return "converted (%1)";
    case CliText::BreaksChanged:
      // With the values 12 and 3 this reads "12 LF and 3 CR became CR LF".
      return "%1 LF and %2 CR became CR LF";
    case CliText::BreakAdded:
      return "a line break added at the end";
    case CliText::SubRemoved:
      return "the EOF character (0x1A) at the end removed";
    case CliText::Unchanged:
      return "already CR LF; not written";
    case CliText::StandardInputAlone:
      return "'-' (standard input) cannot be given with other paths";
    case CliText::Progress:
      return "%1 files, %2 MiB, %3 MiB/s";
    case CliText::StandardOutput:
      return "standard output";
    case CliText::InputIsOutput:
      return "input file is output file";
    case CliText::OddUtf16:
      return "begins with a UTF-16 byte-order mark but has an odd number of bytes; not converted "
             "(use --force to convert it as code-page text)";
    case CliText::CheckBreaks:
      return "%1 lone LF, %2 lone CR";
    // The leading comma lets this follow the counts directly: "2 lone LF, 0 lone CR, no line break
    // at the end".
    case CliText::CheckNoFinalBreak:
      return ", no line break at the end";
    case CliText::CheckSubAtEnd:
      return ", EOF character (0x1A) at the end";
  }
  // Reached only by a value that is no enumerator.
  return {};
}

// Never empty-handed here, unlike on Windows: the bytes are not checked, so a caller that needs
// valid UTF-8 must check them itself.
std::optional<std::string> PathAsUtf8(const std::string& path) { return path; }

}  // namespace lorvex
