/*
 * Picks the command line's language on Windows and fetches its texts. The ANSI code page decides
 * once for the whole run, and both the program's own texts and the engine's I/O error texts follow
 * that one answer. Under Japanese a text goes from CliText to a string table id and from there to
 * UTF-8; when nothing is loaded, the English wording takes its place. UseCliIoErrorTexts has to be
 * called for the engine to follow; the other texts ask for the language by themselves.
 */
#include <windows.h>

#include "conversion/io_error.h"
#include "resource.h"
#include "texts/cli_texts.h"
#include "texts/conversion_texts.h"
#include "texts/resource_text.h"

namespace lorvex {
namespace {

// A new text needs a case here, an id in resource.h and a string in the table, besides its English
// wording. Without the string the program still works, but shows that one text in English.
unsigned TableId(CliText text) {
  switch (text) {
    case CliText::Folder:
      return IDS_CLI_FOLDER;
    case CliText::LinkToFolder:
      return IDS_CLI_LINK_TO_FOLDER;
    case CliText::NotRegular:
      return IDS_CLI_NOT_REGULAR;
    case CliText::ReadOnly:
      return IDS_CLI_READ_ONLY;
    case CliText::Immutable:
      return IDS_CLI_IMMUTABLE;
    case CliText::OtherOwner:
      return IDS_CLI_OTHER_OWNER;
    case CliText::ChangedMeanwhile:
      return IDS_CLI_CHANGED_MEANWHILE;
    case CliText::WriteBackIncomplete:
      return IDS_CLI_WRITE_BACK_INCOMPLETE;
    case CliText::TemporaryLeft:
      return IDS_CLI_TEMPORARY_LEFT;
    case CliText::NoMatch:
      return IDS_CLI_NO_MATCH;
    case CliText::SharingViolation:
      return IDS_CLI_SHARING_VIOLATION;
    case CliText::DiskFull:
      return IDS_CLI_DISK_FULL;
    case CliText::Locked:
      return IDS_CLI_LOCKED;
    case CliText::WriteBackPending:
      return IDS_CLI_WRITE_BACK_PENDING;
    case CliText::StaleTemporaryRemoved:
      return IDS_CLI_STALE_TEMPORARY_REMOVED;
    case CliText::WriteBackCompleted:
      return IDS_CLI_WRITE_BACK_COMPLETED;
    case CliText::AttributeNotKept:
      return IDS_CLI_ATTRIBUTE_NOT_KEPT;
    case CliText::EmptyListedName:
      return IDS_CLI_EMPTY_LISTED_NAME;
    case CliText::Binary:
      return IDS_CLI_BINARY;
    case CliText::DataAfterEndOfText:
      // The only id here whose name does not begin with IDS_CLI_. The string may have other users,
      // so look for them before changing its words.
      return IDS_DATA_AFTER_END_OF_TEXT;
    case CliText::Converted:
      return IDS_CLI_CONVERTED;
    case CliText::BreaksChanged:
      // Values are matched to marks by number, not by place. For the values 3 and 2 a translation
      // that writes %2 before %1 shows the 2 first, and the callers need not know.
      return IDS_CLI_BREAKS_CHANGED;
    case CliText::BreakAdded:
      return IDS_CLI_BREAK_ADDED;
    case CliText::SubRemoved:
      return IDS_CLI_SUB_REMOVED;
    case CliText::Unchanged:
      return IDS_CLI_UNCHANGED;
    case CliText::StandardInputAlone:
      return IDS_CLI_STANDARD_INPUT_ALONE;
    case CliText::Progress:
      return IDS_CLI_PROGRESS;
    case CliText::StandardOutput:
      return IDS_CLI_STANDARD_OUTPUT;
    case CliText::InputIsOutput:
      return IDS_CLI_INPUT_IS_OUTPUT;
    case CliText::OddUtf16:
      return IDS_CLI_ODD_UTF16;
    case CliText::UsageNotExpected:
      return IDS_CLI_USAGE_NOT_EXPECTED;
    case CliText::UsageExcludes:
      return IDS_CLI_USAGE_EXCLUDES;
    case CliText::UsageNeedsValue:
      return IDS_CLI_USAGE_NEEDS_VALUE;
    case CliText::UsageBadValue:
      return IDS_CLI_USAGE_BAD_VALUE;
    case CliText::UsageCodePage:
      return IDS_CLI_USAGE_CODE_PAGE;
    case CliText::UsageLockTimeout:
      return IDS_CLI_USAGE_LOCK_TIMEOUT;
    case CliText::UsageJobs:
      return IDS_CLI_USAGE_JOBS;
    case CliText::UsageOther:
      return IDS_CLI_USAGE_OTHER;
    case CliText::UsageHelpHint:
      return IDS_CLI_USAGE_HELP_HINT;
    case CliText::JsonNeedsMode:
      return IDS_CLI_JSON_NEEDS_MODE;
    case CliText::Files0WithNames:
      return IDS_CLI_FILES0_WITH_NAMES;
    case CliText::PressAnyKey:
      return IDS_CLI_PRESS_ANY_KEY;
    case CliText::CheckLoneLf:
      return IDS_CLI_CHECK_LONE_LF;
    case CliText::CheckNoFinalBreak:
      return IDS_CLI_CHECK_NO_FINAL_BREAK;
    case CliText::CheckSubAtEnd:
      return IDS_CLI_CHECK_SUB_AT_END;
    case CliText::HelpHead:
      return IDS_CLI_HELP_HEAD;
    case CliText::HelpOptions:
      // The translated string has to keep the form of the English one, a tab in each option's row
      // and none in a heading, as the same caller reads both.
      return IDS_CLI_HELP_OPTIONS;
    case CliText::HelpTail:
      return IDS_CLI_HELP_TAIL;
    case CliText::CheckLoneCr:
      return IDS_CLI_CHECK_LONE_CR;
    case CliText::ListSeparator:
      // This separator, ClauseSeparator and SummarySeparator have an id each, so a translation can
      // give every one its own mark and spacing.
      return IDS_CLI_LIST_SEPARATOR;
    case CliText::Empty:
      return IDS_CLI_EMPTY;
    case CliText::BinaryOfKind:
      return IDS_CLI_BINARY_OF_KIND;
    case CliText::KindImage:
      // The translated kind is put into the string of BinaryOfKind as its %1, so the two have to
      // fit together in the translation as well.
      return IDS_CLI_KIND_IMAGE;
    case CliText::KindArchive:
      return IDS_CLI_KIND_ARCHIVE;
    case CliText::KindCompressed:
      return IDS_CLI_KIND_COMPRESSED;
    case CliText::KindExecutable:
      return IDS_CLI_KIND_EXECUTABLE;
    case CliText::KindDocument:
      return IDS_CLI_KIND_DOCUMENT;
    case CliText::BreaksChangedLf:
      return IDS_CLI_BREAKS_CHANGED_LF;
    case CliText::BreaksChangedCr:
      return IDS_CLI_BREAKS_CHANGED_CR;
    case CliText::ClauseSeparator:
      return IDS_CLI_CLAUSE_SEPARATOR;
    case CliText::ExplorerScreen:
      return IDS_CLI_EXPLORER_SCREEN;
    case CliText::ExplorerTotal:
      return IDS_CLI_EXPLORER_TOTAL;
    case CliText::WriteBackKept:
      return IDS_CLI_WRITE_BACK_KEPT;
    case CliText::JournalLinked:
      return IDS_CLI_JOURNAL_LINKED;
    case CliText::WriteBackLive:
      return IDS_CLI_WRITE_BACK_LIVE;
    case CliText::LeftAloneByRule:
      return IDS_CLI_LEFT_ALONE_BY_RULE;
    case CliText::CheckCrLfCount:
      return IDS_CLI_CHECK_CRLF_COUNT;
    case CliText::BreaksChangedToLf:
      // This string takes two counts, CR LFs and then lone CRs; the two at the end of the switch
      // take one each. A mark left out of a translation loses its count without an error.
      return IDS_CLI_BREAKS_CHANGED_TO_LF;
    case CliText::SummarySeparator:
      return IDS_CLI_SUMMARY_SEPARATOR;
    case CliText::SummaryConverted:
      return IDS_CLI_SUMMARY_CONVERTED;
    case CliText::SummaryUnchanged:
      return IDS_CLI_SUMMARY_UNCHANGED;
    case CliText::SummaryLeftAlone:
      return IDS_CLI_SUMMARY_LEFT_ALONE;
    case CliText::SummaryFailed:
      return IDS_CLI_SUMMARY_FAILED;
    case CliText::StagedNeedsCheck:
      return IDS_CLI_STAGED_NEEDS_CHECK;
    case CliText::StagedNormalized:
      return IDS_CLI_STAGED_NORMALIZED;
    case CliText::GitFailed:
      return IDS_CLI_GIT_FAILED;
    case CliText::GitNotStarted:
      return IDS_CLI_GIT_NOT_STARTED;
    case CliText::BreaksChangedCrLfToLf:
      return IDS_CLI_BREAKS_CHANGED_CRLF_TO_LF;
    case CliText::BreaksChangedCrToLf:
      return IDS_CLI_BREAKS_CHANGED_CR_TO_LF;
  }
  // No enumerator gets here. For any other value EnglishCliText has an empty text too, so the
  // fallback shows nothing.
  return 0;
}

}  // namespace

// Only the Japanese code page can write the table's texts; under any other,
// a Japanese text would come out as question marks.
CliLanguage CliLanguageInUse() {
  // A static local is set once, at the first call, even when several threads make it together. So
  // one run never mixes languages.
  static const CliLanguage language =
      GetACP() == 932 ? CliLanguage::Japanese : CliLanguage::English;
  return language;
}

std::string CliTextOf(CliText text) {
  // Under English the string table is not touched at all.
  if (CliLanguageInUse() == CliLanguage::English) return EnglishCliText(text);
  std::string japanese = LoadResourceText(TableId(text), TextBytes::Utf8);
  // An empty string counts as a missing one: a message in the wrong language still tells the user
  // more than none.
  return japanese.empty() ? EnglishCliText(text) : japanese;
}

// Only sets where the engine takes its words from, so it has to run before the first I/O error is
// put into words. It branches on the same answer as CliTextOf, which keeps a message and the
// reason inside it in one language.
void UseCliIoErrorTexts() {
  if (CliLanguageInUse() == CliLanguage::English) {
    SetIoErrorTextSource(&EnglishIoErrorText);
  } else {
    UseUtf8IoErrorTexts();
  }
}

}  // namespace lorvex
