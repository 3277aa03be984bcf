/*
 * Holds the English wording of the command line as one switch from text to literal. It is the
 * whole source on POSIX; on Windows it serves when the language is English and when the string
 * table yields nothing. The texts come back with their marks still in them, and CliTextWith fills
 * those in afterwards. The numbers of the marks are therefore a contract with the callers: words
 * may move around them, but %1 must go on meaning the same value. A literal split over several
 * lines is joined without a blank, so the blank has to stand inside the quotes.
 */
#include "texts/cli_texts.h"

namespace lorvex {

// The switch has no default, so a compiler that warns of unhandled enumerators will name a text
// added to CliText but not here.
std::string EnglishCliText(CliText text) {
  switch (text) {
    case CliText::Folder:
      // Texts that begin with a verb, like this one, are read after a name: "src is a folder ...".
      // They have neither a capital nor a full stop.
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
      // %2 is the reason in words, so it stands last, where its length does no harm.
      return "could not remove the temporary file %1: %2";
    case CliText::Locked:
      return "held by another process for more than %1 s; left as it is";
    case CliText::WriteBackPending:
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
      // Offers --force, which BinaryOfKind leaves out for a file whose signature names its kind.
      return "binary file; not converted (use --force to convert it)";
    case CliText::DataAfterEndOfText:
      return "data follows the EOF character (0x1A); the file was not converted";
    case CliText::Converted:
      return "converted (%1)";
    case CliText::BreaksChanged:
      // For a file that had both kinds: with 3 and 2 it reads "3 LF and 2 CR became CR LF".
      // BreaksChangedLf and BreaksChangedCr serve when only one kind was there, so that no count
      // of 0 is shown.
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
      // A noun and not a message: it takes the place a file's name has in other failures.
      return "standard output";
    case CliText::InputIsOutput:
      return "input file is output file";
    case CliText::OddUtf16:
      return "begins with a UTF-16 byte-order mark but has an odd number of bytes; not converted "
             "(use --force to convert it as code-page text)";
    case CliText::SharingViolation:
      return "another program is using the file";
    case CliText::DiskFull:
      return "the disk is full";
    case CliText::UsageNotExpected:
      return "unknown option %1";
    case CliText::UsageExcludes:
      return "%1 and %2 cannot be used together";
    case CliText::UsageNeedsValue:
      return "%1 needs a value";
    case CliText::UsageBadValue:
      return "%1: this value is not allowed";
    case CliText::UsageCodePage:
      // The two values are also named in HelpOptions under --codepage; the texts have to change
      // together.
      return "%1: the code page must be 932 or none";
    case CliText::UsageLockTimeout:
      // 86400 seconds are 24 hours. The range is only told here, not tested, so it must follow the
      // option parser's limits.
      return "%1: a number of seconds from 0 to 86400 is needed";
    case CliText::UsageJobs:
      return "%1: a number of threads from 1 to 1024 is needed";
    case CliText::UsageOther:
      // Passes the parser's words through unchanged, so that they take the same way as the other
      // usage errors.
      return "%1";
    case CliText::UsageHelpHint:
      return "Try 'lorvex-convert --help'.";
    case CliText::JsonNeedsMode:
      return "needs --check or --info";
    case CliText::Files0WithNames:
      return "cannot be given with names";
    case CliText::PressAnyKey:
      return "Press any key to close this window.";
    case CliText::CheckLoneLf:
      return "%1 lone LF";
    case CliText::CheckNoFinalBreak:
      return "no line break at the end";
    case CliText::CheckSubAtEnd:
      return "EOF character (0x1A) at the end";
    case CliText::HelpHead:
      // None of the three help texts ends in a line break; whoever prints them one after another
      // has to add it.
      return "Usage: lorvex-convert [OPTION]... [PATH]...\n"
             "Rewrites text files in place so that every line break becomes CR LF.\n"
             "With no PATH, or with -, converts standard input to standard output.";
    case CliText::HelpOptions:
      // The tab is what makes a row an option: "--check\tChange nothing; ..." splits into spelling
      // and description, while "Files:" has no tab and is a heading. A row needs exactly one tab,
      // and every row but the last its "\n", or two rows run together. No blanks are put in to
      // line up the descriptions, as the widths are not fixed here.
      return "Conversion:\n"
             "-c, --codepage=932|none\tCode page of text that is not UTF-8\n"
             "-f, --force\tConvert binary files too\n"
             "--keep-lf-after-lead-byte\tKeep an LF after a lead byte, as lorvex.exe does\n"
             "--keep-lone-cr\tLeave a CR inside a line as it is\n"
             "--no-add-eol\tLeave a last line without a line break\n"
             "-k, --keep-date\tKeep the modification time\n"
             "--lock-timeout=SECONDS\tWait this long for a locked file (default 10)\n"
             "-j, --jobs=N\tConvert with N threads (default: one per core)\n"
             "--to=crlf|lf\tLine break where no rule of the repository speaks\n"
             "--no-rules\tIgnore .gitattributes and .editorconfig\n"
             "Files:\n"
             "-r, --recursive\tConvert the files in folders and subfolders\n"
             "-x, --one-file-system\tWith -r: stay on each named folder's file system\n"
             "--include=GLOB\tWith -r: only files that match GLOB\n"
             "--exclude=GLOB\tWith -r: leave out what matches GLOB\n"
             "--files0-from=FILE\tRead NUL-ended names from FILE (-: stdin)\n"
             "--no-ignore\tWith -r: also walk what git ignores\n"
             "Reports:\n"
             "--check\tChange nothing; list files that would change\n"
             "--info\tChange nothing; describe each file\n"
             "--json\tWith --check or --info: a JSON record per line\n"
             "--staged\tWith --check: check git's index, not the files\n"
             "--list-changed\tName each converted file on standard output\n"
             "-q, --quiet\tNo notes, no progress line; errors only\n"
             "-v, --verbose\tA line per file: what was changed\n"
             "-h, --help\tShow this help\n"
             "--version\tShow the version";
    case CliText::HelpTail:
      return "Exit status: 0 done; 1 --check found files that would change;\n"
             "2 a usage error, or a file failed (the others are still converted).\n"
             "The details, and the --check and --json formats: man lorvex-convert.";
    case CliText::CheckLoneCr:
      return "%1 lone CR";
    case CliText::ListSeparator:
      // The blank belongs to the separator; the parts themselves are joined as they are.
      return ", ";
    case CliText::Empty:
      return "empty; not written";
    case CliText::BinaryOfKind:
      // Filled in two steps: KindImage with "PNG" gives "PNG image", and that as %1 gives "binary
      // (PNG image); not converted". The kinds below therefore have to read well inside the
      // brackets.
      return "binary (%1); not converted";
    case CliText::KindImage:
      return "%1 image";
    case CliText::KindArchive:
      return "%1 archive";
    case CliText::KindCompressed:
      return "%1 compressed data";
    case CliText::KindExecutable:
      return "%1 executable";
    case CliText::KindDocument:
      return "%1 document";
    case CliText::BreaksChangedLf:
      return "%1 LF became CR LF";
    case CliText::BreaksChangedCr:
      return "%1 CR became CR LF";
    case CliText::ClauseSeparator:
      return "; ";
    case CliText::ExplorerScreen:
      // The lines are broken by hand and stay under 80 columns, so that a console of the usual
      // width does not wrap them. The blanks at the start of a line are its indent.
      return "lorvex-convert rewrites text files so that every line break becomes\n"
             "CR LF, the line break of Windows. Each file is changed in place.\n"
             "\n"
             "To convert files:\n"
             "  - drop files or folders on lorvex-convert.exe in Explorer, or\n"
             "  - put a shortcut to it in the SendTo folder (Win+R, shell:sendto),\n"
             "    then right-click files and choose Send to > lorvex-convert.\n"
             "A folder is converted with everything in it; the folders of\n"
             "version control (.git and the like) are left alone. Binary files\n"
             "are never changed.\n"
             "\n"
             "More in readme.txt beside the program, and in a command prompt:\n"
             "  lorvex-convert --help";
    case CliText::ExplorerTotal:
      // A sentence of its own, with a full stop: 5, 4 and 1 give "5 files: 4 converted, 1 failed."
      return "%1 files: %2 converted, %3 failed.";
    case CliText::WriteBackKept:
      return "changed since a write-back into it was interrupted; that run's converted text is "
             "kept in %1";
    case CliText::JournalLinked:
      return "the journal %1 of an interrupted write-back has another name (a snapshot?); left "
             "as it is until one of them is removed";
    case CliText::WriteBackLive:
      return "another run is writing its converted text back from %1; left as it is";
      return ", EOF character (0x1A) at the end";
    case CliText::LeftAloneByRule:
      // With "-text" and ".gitattributes:3" it reads "left alone by the rules: -text
      // (.gitattributes:3)", which leads the user to the line that decided.
      return "left alone by the rules: %1 (%2)";
    case CliText::CheckCrLfCount:
      return "%1 CR LF";
    case CliText::BreaksChangedToLf:
      // Towards LF the first count is of CR LFs, where BreaksChanged has lone LFs. As there, two
      // texts with a single count stand beside it, at the end of the switch.
      return "%1 CR LF and %2 CR became LF";
    case CliText::SummarySeparator:
      return ", ";
    case CliText::SummaryConverted:
      // The four parts of the summary hold one count each, so that any of them can be left out.
      // Joined by SummarySeparator they read "3 converted, 5 unchanged".
      return "%1 converted";
    case CliText::SummaryUnchanged:
      return "%1 unchanged";
    case CliText::SummaryLeftAlone:
      return "%1 left alone";
    case CliText::SummaryFailed:
      return "%1 failed";
    case CliText::StagedNeedsCheck:
      // Has no subject: it is read after the name of the option, as JsonNeedsMode is.
      return "needs --check";
    case CliText::StagedNormalized:
      return "passed over: git stores it with LF and writes its line breaks at checkout (%1)";
    case CliText::GitFailed:
      return "git could not read the index (%1)";
    case CliText::GitNotStarted:
      return "git could not be started: %1";
    case CliText::BreaksChangedCrLfToLf:
      return "%1 CR LF became LF";
    case CliText::BreaksChangedCrToLf:
      return "%1 CR became LF";
  }
  // Reached only by a value that is no enumerator, since each one has its case above.
  return {};
}

}  // namespace lorvex
