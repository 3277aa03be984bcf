/*
 * Fetches the command-line messages from the program's string resources and converts paths from
 * the ANSI code page to UTF-8. CliTextOf only maps each enumerator to its resource identifier, so
 * wording is changed in the string table and not here. PathAsUtf8 goes through UTF-16, because
 * Windows converts between two code pages only by that way, and each of its two steps first asks
 * for the size and then fills a buffer of exactly that size.
 */
#include <windows.h>

#include "platform/cli_texts.h"
#include "platform/resource_text.h"
#include "resource.h"

namespace lorvex {

std::string CliTextOf(CliText text) {
  // A new enumerator needs a case here, a string resource and a case in the POSIX texts; without
  // the case it comes out as an empty message.
  switch (text) {
    case CliText::Folder:
      return LoadResourceText(IDS_CLI_FOLDER);
    case CliText::LinkToFolder:
      return LoadResourceText(IDS_CLI_LINK_TO_FOLDER);
    case CliText::NotRegular:
      return LoadResourceText(IDS_CLI_NOT_REGULAR);
    case CliText::ReadOnly:
      return LoadResourceText(IDS_CLI_READ_ONLY);
    case CliText::Immutable:
      return LoadResourceText(IDS_CLI_IMMUTABLE);
    case CliText::OtherOwner:
      return LoadResourceText(IDS_CLI_OTHER_OWNER);
    case CliText::ChangedMeanwhile:
      return LoadResourceText(IDS_CLI_CHANGED_MEANWHILE);
    case CliText::WriteBackIncomplete:
      return LoadResourceText(IDS_CLI_WRITE_BACK_INCOMPLETE);
    case CliText::TemporaryLeft:
      return LoadResourceText(IDS_CLI_TEMPORARY_LEFT);
    case CliText::NameNotInCodePage:
      return LoadResourceText(IDS_CLI_NAME_NOT_IN_CODE_PAGE);
    case CliText::Locked:
      return LoadResourceText(IDS_CLI_LOCKED);
    case CliText::WriteBackPending:
      return LoadResourceText(IDS_CLI_WRITE_BACK_PENDING);
    case CliText::StaleTemporaryRemoved:
      return LoadResourceText(IDS_CLI_STALE_TEMPORARY_REMOVED);
    case CliText::WriteBackCompleted:
      return LoadResourceText(IDS_CLI_WRITE_BACK_COMPLETED);
    case CliText::AttributeNotKept:
      return LoadResourceText(IDS_CLI_ATTRIBUTE_NOT_KEPT);
    case CliText::EmptyListedName:
      return LoadResourceText(IDS_CLI_EMPTY_LISTED_NAME);
    case CliText::NoMatch:
      return LoadResourceText(IDS_CLI_NO_MATCH);
    case CliText::Binary:
      return LoadResourceText(IDS_CLI_BINARY);
    case CliText::Converted:
      return LoadResourceText(IDS_CLI_CONVERTED);
    case CliText::BreaksChanged:
      return LoadResourceText(IDS_CLI_BREAKS_CHANGED);
    case CliText::BreakAdded:
      return LoadResourceText(IDS_CLI_BREAK_ADDED);
    case CliText::SubRemoved:
      return LoadResourceText(IDS_CLI_SUB_REMOVED);
    case CliText::Unchanged:
      return LoadResourceText(IDS_CLI_UNCHANGED);
    case CliText::StandardInputAlone:
      return LoadResourceText(IDS_CLI_STANDARD_INPUT_ALONE);
    case CliText::Progress:
      return LoadResourceText(IDS_CLI_PROGRESS);
    case CliText::StandardOutput:
      return LoadResourceText(IDS_CLI_STANDARD_OUTPUT);
    case CliText::InputIsOutput:
      return LoadResourceText(IDS_CLI_INPUT_IS_OUTPUT);
    case CliText::OddUtf16:
      return LoadResourceText(IDS_CLI_ODD_UTF16);
    case CliText::CheckBreaks:
      return LoadResourceText(IDS_CLI_CHECK_BREAKS);
    case CliText::CheckNoFinalBreak:
      return LoadResourceText(IDS_CLI_CHECK_NO_FINAL_BREAK);
    case CliText::CheckSubAtEnd:
      return LoadResourceText(IDS_CLI_CHECK_SUB_AT_END);
    case CliText::DataAfterEndOfText:
      // This identifier lacks the CLI part of the others, so a search for that prefix misses it.
      return LoadResourceText(IDS_DATA_AFTER_END_OF_TEXT);
  }
  return {};
}

std::optional<std::string> PathAsUtf8(const std::string& path) {
  // MultiByteToWideChar fails on a length of 0, which would make an empty path look like an
  // unconvertible one.
  if (path.empty()) return path;
  // The flag makes bytes that form no character fail instead of being replaced. In code page 932,
  // 0x83 0x5C is one character and counts as 1 unit, while 0x83 alone gives 0 and so no result.
  const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(),
                                       static_cast<int>(path.size()), nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring units(static_cast<std::size_t>(wide), L'\0');
  // The bytes have passed the strict check above, so the flag is not needed again.
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), units.data(), wide);
  // The length is given explicitly, so no terminating null is counted. The one unit U+30BD needs 3
  // bytes here.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace lorvex
