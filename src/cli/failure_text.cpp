// Why a file failed, in the user's words: each refusal of the files layer,
// and a temporary file that could not be removed.
#include "cli/messages.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

// "10", "0.5": milliseconds as the seconds a user gives --lock-timeout in.
std::string SecondsText(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (const int rest = milliseconds % 1000) {
    // Adding 1000 keeps the leading zeros of the fraction. For 1050 ms the rest is 50, "1050"
    // without its first digit is "050", and the result is "1.05". The rest is not zero here, so
    // the loop below meets another digit before the fraction runs out.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

// What `code` and `keptPath` hold depends on the refusal, so each case picks the fields it needs.
// An empty result means there is nothing to say, and FailureText then leaves out the separator.
std::string RefusalText(const replace::Failure& failure) {
  using replace::Refusal;
  switch (failure.what) {
    case Refusal::None:
      return {};
    case Refusal::System:
      return replace::SystemErrorText(failure.code);
    case Refusal::Folder:
      return CliTextOf(CliText::Folder);
    case Refusal::LinkToFolder:
      return CliTextOf(CliText::LinkToFolder);
    case Refusal::NotRegular:
      return CliTextOf(CliText::NotRegular);
    case Refusal::ReadOnly:
      return CliTextOf(CliText::ReadOnly);
    case Refusal::Immutable:
      return CliTextOf(CliText::Immutable);
    case Refusal::OtherOwner:
      return CliTextOf(CliText::OtherOwner);
    case Refusal::ChangedMeanwhile:
      return CliTextOf(CliText::ChangedMeanwhile);
    case Refusal::WriteBackIncomplete:
      return replace::SystemErrorText(failure.code) + CliTextOf(CliText::ClauseSeparator) +
             CliTextWith(CliText::WriteBackIncomplete, {EscapedName(failure.keptPath)});
    case Refusal::NoMatch:
      return CliTextOf(CliText::NoMatch);
    case Refusal::PassedOver:
      return {};
    case Refusal::Locked:
      // Here the code is a time in milliseconds, not a system error: 500 is told as "0.5".
      return CliTextWith(CliText::Locked, {SecondsText(failure.code)});
    case Refusal::AttributeNotKept:
      return CliTextWith(CliText::AttributeNotKept,
                         {EscapedName(failure.keptPath), replace::SystemErrorText(failure.code)});
    case Refusal::WriteBackPending:
      return CliTextWith(CliText::WriteBackPending, {EscapedName(failure.keptPath)});
    case Refusal::WriteBackKept:
      return CliTextWith(CliText::WriteBackKept, {EscapedName(failure.keptPath)});
    case Refusal::JournalLinked:
      return CliTextWith(CliText::JournalLinked, {EscapedName(failure.keptPath)});
    case Refusal::WriteBackLive:
      return CliTextWith(CliText::WriteBackLive, {EscapedName(failure.keptPath)});
  }
  return {};
}

}  // namespace

// The refusal and the leftover temporary file are independent: either may be there alone, as when
// a file was kept but its temporary file could not be removed. With neither, the text is empty.
std::string FailureText(const replace::Failure& failure) {
  std::string text = RefusalText(failure);
  if (!failure.leftover.empty()) {
    // Without a refusal's text the leftover clause stands first and needs no separator.
    if (!text.empty()) text += CliTextOf(CliText::ClauseSeparator);
    text += CliTextWith(CliText::TemporaryLeft, {EscapedName(failure.leftover),
                                                 replace::SystemErrorText(failure.leftoverCode)});
  }
  return text;
}

}  // namespace lorvex::cli
