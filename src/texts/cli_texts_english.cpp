#include "texts/cli_texts.h"

namespace lorvex {

std::string EnglishCliText(CliText text) {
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
      return "binary file; not converted (use --force to convert it)";
    case CliText::DataAfterEndOfText:
      return "data follows the EOF character (0x1A); the file was not converted";
    case CliText::Converted:
      return "converted (%1)";
    case CliText::BreaksChanged:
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
    case CliText::SharingViolation:
      return "another program is using the file";
    case CliText::DiskFull:
      return "the disk is full";
    case CliText::HelpAbout:
      return "Rewrites text files in place so that every line break becomes CR LF.";
    case CliText::HelpCodePage:
      return "Two-byte characters of files that are not UTF-8: 932 (Shift-JIS)\n"
             "or none. Default: the ANSI code page on Windows; elsewhere 932\n"
             "under a Shift-JIS locale, none otherwise.";
    case CliText::HelpRecursive:
      return "Convert the files in folders and their subfolders, sorted.\n"
             "Links to folders are not followed; entries that are not\n"
             "regular files are skipped, and so are the folders of\n"
             "version control (.git, .hg, .svn, .bzr, _darcs, CVS, .jj)\n"
             "unless named themselves.";
    case CliText::HelpExclude:
      return "With -r: leave out files and folders that match GLOB.\n"
             "Without '/', GLOB matches a name at any depth; with '/',\n"
             "the path below the named folder. * ? [...] and ** work.\n"
             "Repeatable.";
    case CliText::HelpInclude:
      return "With -r: only files that match some GLOB. Repeatable.";
    case CliText::HelpFiles0From:
      return "Take the names from FILE, each ended by a NUL byte\n"
             "(- : standard input), as from git ls-files -z.";
    case CliText::HelpCheck:
      return "Change nothing; list the files that would change as\n"
             "PATH:LINE: what would change. Exit 1 if any.";
    case CliText::HelpInfo:
      return "Change nothing; print for each file: CR LF, LF and CR\n"
             "counts, last-line break, SUB, NUL, byte-order mark,\n"
             "size, encoding.";
    case CliText::HelpJson:
      return "With --check or --info: one JSON object per line.";
    case CliText::HelpForce:
      return "Convert binary files too.";
    case CliText::HelpKeepLfAfterLeadByte:
      return "Keep an LF that follows a lead byte of the code page, as\n"
             "lorvex.exe does: the same bytes as the window program.";
    case CliText::HelpNoAddEol:
      return "Leave a last line without a line break as it is.";
    case CliText::HelpKeepDate:
      return "Keep the modification time.";
    case CliText::HelpLockTimeout:
      return "How long to wait for a file that another process has locked\n"
             "before leaving it as it is (default 10).";
    case CliText::HelpQuiet:
      return "No notes, no progress line; errors are still printed.";
    case CliText::HelpVerbose:
      return "One line per file: what was changed.";
    case CliText::HelpPaths:
      return "Files (folders with -r); - or none: standard input.";
    case CliText::HelpHelp:
      return "Print this help message and exit";
    case CliText::HelpVersion:
      return "Display program version information and exit";
    case CliText::HelpFooter:
      return "What a conversion does:\n"
             "  Every line break becomes CR LF: every lone LF and every lone CR becomes\n"
             "  CR LF and CR LF stays. A last line without a break gets one (not with\n"
             "  --no-add-eol). The text ends at the first EOF character (0x1A, SUB):\n"
             "  trailing SUBs are dropped, and a file with other data after one is left\n"
             "  as it is. UTF-16 with a byte-order mark is converted in 16-bit units.\n"
             "  Binary files (a NUL byte, or a UTF-16 byte-order mark on an odd number\n"
             "  of bytes) are left alone unless --force is given.\n"
             "  The one difference from the window program lorvex.exe: it keeps an LF\n"
             "  that follows a lead byte of the code page (Shift-JIS under --codepage\n"
             "  932), and so does --keep-lf-after-lead-byte, byte for byte. No Shift-JIS\n"
             "  character ends in LF, so that rule only leaves bare LFs in text that is\n"
             "  not Shift-JIS (EUC-JP, Latin-1, broken UTF-8).\n"
             "\n"
             "--check prints one line per file that would change, with the first line\n"
             "that would (editors and CI problem matchers can jump to it):\n"
             "  PATH:LINE: N lone LF, N lone CR[, no line break at the end]\n"
             "    [, EOF character (0x1A) at the end]\n"
             "\n"
             "--json records (one object per file and line; names and texts in UTF-8):\n"
             "  path, encoding (ascii, utf-8, utf-16le, utf-16be, shift-jis, 8-bit,\n"
             "  binary), outcome (converted, unchanged, binary, data-after-eof), line\n"
             "  (the first line that would change, or null). --check adds wouldChange,\n"
             "  lf, cr, addsBreakAtEnd, removesSub; --info adds crlf, lf, cr,\n"
             "  endsWithBreak, sub, nul, bom, size. A file that fails is a record with\n"
             "  path and error (the message), beside the other fields if any.\n"
             "\n"
             "Files are replaced in place through a temporary file .NAME.lorvex-XXXXXX\n"
             "in the same folder. A file that needs no change is not written. Mode,\n"
             "owner, group, extended attributes and links are kept. Files that are not\n"
             "writable, that change during the conversion, or that another process\n"
             "holds longer than --lock-timeout are left as they are. Temporary files\n"
             "that an interrupted run left behind are removed, and a write-back into a\n"
             "hard-linked file that it left unfinished is completed, with a note.\n"
             "\n"
             "With no PATH, or with -, standard input is converted to standard output.\n"
             "\n"
             "Exit status: 0 all done; 1 --check found files that would change;\n"
             "2 a usage error, or some file failed (the others are still processed).";
    case CliText::LabelUsage:
      return "Usage";
    case CliText::LabelOptions:
      return "Options";
    case CliText::LabelPositionals:
      return "Positionals";
    case CliText::LabelExcludes:
      return "Excludes";
    case CliText::UsageNotExpected:
      return "The following argument was not expected: %1";
    case CliText::UsageExcludes:
      return "%1 excludes %2";
    case CliText::UsageNeedsValue:
      return "%1: a value is needed";
    case CliText::UsageBadValue:
      return "%1: the value is not allowed";
    case CliText::UsageCodePage:
      return "%1: the code page must be 932 or none";
    case CliText::UsageLockTimeout:
      return "%1: a number of seconds from 0 to 86400 is needed";
    case CliText::UsageOther:
      return "%1";
    case CliText::UsageHelpHint:
      return "Run with --help for more information.";
    case CliText::JsonNeedsMode:
      return "needs --check or --info";
    case CliText::Files0WithNames:
      return "cannot be given with names";
    case CliText::PressAnyKey:
      return "Press any key to close this window.";
    case CliText::CheckBreaks:
      return "%1 lone LF, %2 lone CR";
    case CliText::CheckNoFinalBreak:
      return ", no line break at the end";
    case CliText::CheckSubAtEnd:
      return ", EOF character (0x1A) at the end";
    case CliText::LeftAloneByRule:
      return "left alone by the rules: %1 (%2)";
    case CliText::CheckCrLfCount:
      return "%1 CR LF";
    case CliText::CheckLoneCrCount:
      return "%1 lone CR";
    case CliText::BreaksChangedToLf:
      return "%1 CR LF and %2 CR became LF";
    case CliText::SummarySeparator:
      return ", ";
    case CliText::SummaryConverted:
      return "%1 converted";
    case CliText::SummaryUnchanged:
      return "%1 unchanged";
    case CliText::SummaryLeftAlone:
      return "%1 left alone";
    case CliText::SummaryFailed:
      return "%1 failed";
    case CliText::HelpTo:
      return "The line break of files that no rule of the repository\nspeaks of: crlf (the "
             "default) or lf. Towards LF, CR LF\nand a lone CR become LF.";
    case CliText::HelpNoRules:
      return "Ignore .gitattributes and .editorconfig: every file gets\nthe --to target.";
    case CliText::HelpNoIgnore:
      return "With -r: also walk what .gitignore, .git/info/exclude\nand core.excludesFile leave "
             "out.";
    case CliText::HelpStaged:
      return "With --check: check the content staged in git's index\n(through git ls-files and git "
             "cat-file) rather than the\nworking copy; PATH limits it to those paths.";
    case CliText::StagedNeedsCheck:
      return "needs --check";
    case CliText::StagedNormalized:
      return "passed over: git stores it with LF and writes its line breaks at checkout (%1)";
    case CliText::GitFailed:
      return "git could not read the index (%1)";
    case CliText::GitNotStarted:
      return "git could not be started: %1";
    case CliText::HelpListChanged:
      return "Print the name of each file converted on standard\noutput, one a line (for hooks "
             "that name what they changed).";
  }
  return {};
}

}  // namespace lorvex
