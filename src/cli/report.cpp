/*
 * Turns conversion reports, rule origins and failures into the text a run prints: JSON records,
 * aligned info lines, check lines and messages worded from the CliText table. The JSON builders
 * start with JsonPath and append fragments that bring their own leading comma, so the path has to
 * come first. Names go through EscapedName for people and JsonPath for programs, so a newline in a
 * name can't split a line or a record. Nothing is printed or remembered here: the functions return
 * strings built from their arguments.
 */
#include "cli/report.h"

#include <cstdio>

#include "platform/wtf8.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

#ifdef _WIN32
// On Windows the backslash separates folders, so doubling it would only make paths harder to read.
constexpr bool kEscapeBackslash = false;
#else
// Here a name may itself hold a backslash. Doubling it keeps a backslash followed by an n apart
// from an escaped newline.
constexpr bool kEscapeBackslash = true;
#endif

const char* Bool(bool value) { return value ? "true" : "false"; }

const char* OutcomeName(ConversionOutcome outcome) {
  switch (outcome) {
    case ConversionOutcome::Converted:
      return "converted";
    case ConversionOutcome::Unchanged:
      return "unchanged";
    case ConversionOutcome::Binary:
      return "binary";
    case ConversionOutcome::DataAfterEndOfText:
      return "data-after-eof";
  }
  // Reached just for a value outside the enumeration. With no default label above, a compiler can
  // warn when a new outcome has no case.
  return "unchanged";
}

// The length of a valid UTF-8 sequence at `at`, or 0: WTF-8's lone
// surrogates are not UTF-8.
std::size_t Utf8Length(const std::string& s, std::size_t at) {
  // A length of 0 from the decoder passes through as it is, so callers have one test for both
  // kinds of bad input.
  const CodePoint point = Wtf8CodePointAt(s, at);
  return point.value >= 0xD800 && point.value <= 0xDFFF ? 0 : point.length;
}

// ASCII bytes are stepped over without decoding, and the first byte that starts no valid sequence
// settles the answer. An empty string counts as UTF-8.
bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (const std::size_t length = Utf8Length(s, i)) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

// Each byte that is not part of a valid UTF-8 sequence as U+FFFD.
std::string WithReplacementCharacters(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Utf8Length(s, i);
    // A length of 0 must not be added to the index, or the loop would never end. One byte is
    // passed over instead, and decoding starts afresh at the next.
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(s, i, length);
      i += length;
    }
  }
  return out;
}

// Takes three bytes at a time as a 24-bit group and writes it as four digits of six bits. A short
// last group is filled up with zero bits and padded with "=": the single byte 0xFF makes the group
// 0xFF0000, whose first digits are 63 and 48, so the result is "/w==".
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

// Makes a name fit for one line of a terminal. Bytes from 0x80 up pass unchanged, so UTF-8 names
// stay legible, while a control byte without a short form turns into hex: the escape byte becomes
// \x1B.
std::string EscapedName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Where char is signed, a byte such as 0xE9 would be negative and fail the test against 0x20
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' && kEscapeBackslash) {
      out += "\\\\";
    } else if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// Returns the literal with its quotes. The input has to be UTF-8 already, since bytes from 0x80 up
// are copied unchecked; JsonPath sees to that before it calls.
std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char hex[8];
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += utf8[i++];
    } else if (byte == '\n') {
      out += "\\n";
      ++i;
    } else if (byte == '\r') {
      out += "\\r";
      ++i;
    } else if (byte == '\t') {
      out += "\\t";
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\u%04x", byte);
      out += hex;
      ++i;
    } else {
      out += utf8[i++];
    }
  }
  return out + "\"";
}

// A name is its own bytes on POSIX and WTF-8 on Windows: UTF-8 but for a
// lone surrogate, which the base64 field then keeps.
std::string JsonPath(const std::string& path) {
  // The readable path loses information once replaced, because different bad bytes all become
  // U+FFFD. A program that has to open the file needs pathBase64 whenever it is there.
  if (IsUtf8(path)) return "\"path\":" + JsonString(path);
  return "\"path\":" + JsonString(WithReplacementCharacters(path)) + ",\"pathBase64\":\"" +
         Base64(path) + "\"";
}

namespace {

// The line that a conversion would change first, or null.
std::string LineField(const TextReport& report) {
  // A firstChangedLine of 0 stands for no such line.
  return ",\"line\":" +
         (report.firstChangedLine ? std::to_string(report.firstChangedLine) : std::string("null"));
}

// --info's fields beyond the counts and the kind.
std::string InfoExtraFields(const TextReport& report) {
  return std::string(",\"bom\":") + Bool(report.hasBom) + LineField(report);
}

// What would change, as the --check line tells it.
std::string CheckExtraFields(const TextReport& report, rules::Target target) {
  // Breaks that already have the target's form get no field; cr is written for either target.
  // Unlike in CheckLine, counts of 0 are written too, so which of these fields appear depends on
  // the target alone.
  const bool toLf = target == rules::Target::Lf;
  return LineField(report) +
         (toLf ? ",\"crlf\":" + std::to_string(report.breaks.crlf)
               : ",\"lf\":" + std::to_string(report.breaks.lf)) +
         ",\"cr\":" + std::to_string(report.breaks.cr) +
         ",\"addsBreakAtEnd\":" + Bool(report.addsFinalBreak) +
         ",\"removesSub\":" + Bool(report.outcome == ConversionOutcome::Converted && report.hasSub);
}

const char* TargetName(rules::Target target) {
  switch (target) {
    case rules::Target::CrLf:
      return "crlf";
    case rules::Target::Lf:
      return "lf";
    // Shares the fallback below, so a file left alone has the target "none".
    case rules::Target::LeaveAlone:
      break;
  }
  return "none";
}

// A rule without a file gives null, where RuleName gives a dash for people. RuleName has already
// escaped the file's name, so decoding the JSON yields the escaped form: on POSIX a backslash in
// it is still doubled.
std::string RuleFields(const rules::FileRule& rule) {
  std::string fields =
      std::string(",\"target\":\"") + TargetName(rule.target) + "\",\"rule\":" +
      (rule.origin.file.empty() ? std::string("null")
                                : JsonString(WithReplacementCharacters(RuleName(rule.origin))));
  // The reason is added just for files left alone; readers of the record can't count on the field
  // elsewhere.
  if (rule.target == rules::Target::LeaveAlone) fields += ",\"why\":" + JsonString(rule.why);
  return fields;
}

}  // namespace

std::string RuleName(const rules::Origin& origin) {
  if (origin.file.empty()) return "-";
  return EscapedName(origin.file) + ":" + std::to_string(origin.line);
}

std::string LeftAloneText(const rules::FileRule& rule) {
  return CliTextWith(CliText::LeftAloneByRule, {rule.why, RuleName(rule.origin)});
}

// The widths are minimums: a count of more than seven digits pushes the rest of its line to the
// right and is not cut. The buffer takes the fixed columns alone; the names of the rule and the
// file have no bound on their length, so they are appended as strings.
std::string InfoLine(const std::string& path, const TextReport& report,
                     const rules::FileRule& rule) {
  char counts[160];
  std::snprintf(
      counts, sizeof counts, "%7llu %7llu %7llu  %-7s %-6s %-6s %-6s %12llu  %-9s  %-4s  ",
      static_cast<unsigned long long>(report.breaks.crlf),
      static_cast<unsigned long long>(report.breaks.lf),
      static_cast<unsigned long long>(report.breaks.cr), report.endsWithBreak ? "eol" : "no_eol",
      report.hasSub ? "sub" : "no_sub", report.hasNul ? "nul" : "no_nul",
      report.hasBom ? "bom" : "no_bom", static_cast<unsigned long long>(report.size),
      TextKindName(report.kind), TargetName(rule.target));
  return counts + RuleName(rule.origin) + "  " + EscapedName(path);
}

// Counts and fixed names are written as they are; the path, the rule and its reason pass through
// JsonString, as their text may need escapes.
std::string InfoJson(const std::string& path, const TextReport& report,
                     const rules::FileRule& rule) {
  return "{" + JsonPath(path) + ",\"crlf\":" + std::to_string(report.breaks.crlf) +
         ",\"lf\":" + std::to_string(report.breaks.lf) +
         ",\"cr\":" + std::to_string(report.breaks.cr) +
         ",\"endsWithBreak\":" + Bool(report.endsWithBreak) + ",\"sub\":" + Bool(report.hasSub) +
         ",\"nul\":" + Bool(report.hasNul) + ",\"size\":" + std::to_string(report.size) +
         ",\"encoding\":\"" + TextKindName(report.kind) + "\",\"outcome\":\"" +
         OutcomeName(report.outcome) + "\"" + InfoExtraFields(report) + RuleFields(rule) + "}";
}

// wouldChange follows the outcome alone: a binary file and one with data after the end of its text
// both give false, and the outcome field tells them apart.
std::string CheckJson(const std::string& path, const TextReport& report,
                      const rules::FileRule& rule) {
  return "{" + JsonPath(path) +
         ",\"wouldChange\":" + Bool(report.outcome == ConversionOutcome::Converted) +
         ",\"encoding\":\"" + TextKindName(report.kind) + "\",\"outcome\":\"" +
         OutcomeName(report.outcome) + "\"" + CheckExtraFields(report, rule.target) +
         RuleFields(rule) + "}";
}

// Needs no report, as the rule alone decides, so the record has neither counts nor an outcome.
std::string LeftAloneJson(const std::string& path, const rules::FileRule& rule) {
  return "{" + JsonPath(path) + ",\"wouldChange\":false" + RuleFields(rule) + "}";
}

std::string CheckLine(const std::string& path, const TextReport& report, rules::Target target) {
  // Only what is there: a count of 0 tells nothing. Towards LF the CR LFs
  // change; towards CR LF the lone LFs.
  std::vector<std::string> parts;
  if (target == rules::Target::Lf) {
    if (report.breaks.crlf)
      parts.push_back(CliTextWith(CliText::CheckCrLfCount, {std::to_string(report.breaks.crlf)}));
  } else if (report.breaks.lf) {
    parts.push_back(CliTextWith(CliText::CheckLoneLf, {std::to_string(report.breaks.lf)}));
  }
  if (report.breaks.cr)
    parts.push_back(CliTextWith(CliText::CheckLoneCr, {std::to_string(report.breaks.cr)}));
  if (report.addsFinalBreak) parts.push_back(CliTextOf(CliText::CheckNoFinalBreak));
  if (report.hasSub) parts.push_back(CliTextOf(CliText::CheckSubAtEnd));
  // The name and line lead in the form of compiler messages.
  std::string text = EscapedName(path) + ":" + std::to_string(report.firstChangedLine) + ": ";
  const std::string separator = CliTextOf(CliText::ListSeparator);
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

// Puts the field in just before the record's last character, so the record must end with its
// closing brace and already hold a field, or the comma would be out of place: {"path":"a"} becomes
// {"path":"a","error":"..."}.
std::string WithErrorField(std::string record, const std::string& message) {
  record.insert(record.size() - 1, ",\"error\":" + JsonString(WithReplacementCharacters(message)));
  return record;
}

// The path alone makes a complete record, which gives WithErrorField the field it needs before its
// comma.
std::string ErrorJson(const std::string& path, const std::string& message) {
  return WithErrorField("{" + JsonPath(path) + "}", message);
}

std::string SummaryText(const RunCounts& counts) {
  std::string text;
  // Counts of 0 are dropped, and the separator waits until something stands before it: 3 converted
  // and 1 failed make two clauses with one separator. When all are 0 the summary is empty.
  const auto add = [&](std::uint64_t count, CliText what) {
    if (count == 0) return;
    if (!text.empty()) text += CliTextOf(CliText::SummarySeparator);
    text += CliTextWith(what, {std::to_string(count)});
  };
  add(counts.converted, CliText::SummaryConverted);
  add(counts.unchanged, CliText::SummaryUnchanged);
  add(counts.leftAlone, CliText::SummaryLeftAlone);
  add(counts.failed, CliText::SummaryFailed);
  return text;
}

// Anything but a conversion gets a fixed text with no counts. Otherwise clauses are added for what
// changed, and breaks that already have the target's form go unmentioned.
std::string ChangeSummary(const TextReport& report, rules::Target target) {
  if (report.outcome != ConversionOutcome::Converted) {
    return CliTextOf(report.size == 0 ? CliText::Empty : CliText::Unchanged);
  }
  const std::string crlf = std::to_string(report.breaks.crlf);
  const std::string lf = std::to_string(report.breaks.lf);
  const std::string cr = std::to_string(report.breaks.cr);
  const std::string separator = CliTextOf(CliText::ClauseSeparator);
  std::string text = CliTextWith(CliText::Converted, {TextKindName(report.kind)});
  if (target == rules::Target::Lf) {
    if (report.breaks.crlf && report.breaks.cr) {
      text += separator + CliTextWith(CliText::BreaksChangedToLf, {crlf, cr});
    } else if (report.breaks.crlf) {
      text += separator + CliTextWith(CliText::BreaksChangedCrLfToLf, {crlf});
    } else if (report.breaks.cr) {
      text += separator + CliTextWith(CliText::BreaksChangedCrToLf, {cr});
    }
  } else if (report.breaks.lf && report.breaks.cr) {
    // Both counts share one clause when neither is 0: 5 lone LFs and 2 lone CRs are told together,
    // while 5 and 0 take the clause for LFs alone.
    text += separator + CliTextWith(CliText::BreaksChanged, {lf, cr});
  } else if (report.breaks.lf) {
    text += separator + CliTextWith(CliText::BreaksChangedLf, {lf});
  } else if (report.breaks.cr) {
    text += separator + CliTextWith(CliText::BreaksChangedCr, {cr});
  }
  if (report.addsFinalBreak) text += separator + CliTextOf(CliText::BreakAdded);
  if (report.hasSub) text += separator + CliTextOf(CliText::SubRemoved);
  return text;
}

namespace {

// "10", "0.5": milliseconds as the seconds a user gives --lock-timeout in.
std::string SecondsText(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (const int rest = milliseconds % 1000) {
    // Adding 1000 keeps the leading zeros: for 1050 milliseconds the rest of 50 becomes "1050", is
    // cut to "050" and trimmed to "05", giving "1.05". The trimming stops at a digit other than 0,
    // which a rest above 0 must have.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

// What failure.code holds depends on the refusal: a system error for some, the wait in
// milliseconds for Locked. None and PassedOver have no text, so the caller must cope with an empty
// string.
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

// A temporary file left behind is told after the refusal or by itself, and the separator appears
// just when both are there. Its error is in leftoverCode, apart from the refusal's own code. With
// neither, the text is empty.
std::string FailureText(const replace::Failure& failure) {
  std::string text = RefusalText(failure);
  if (!failure.leftover.empty()) {
    if (!text.empty()) text += CliTextOf(CliText::ClauseSeparator);
    text += CliTextWith(CliText::TemporaryLeft, {EscapedName(failure.leftover),
                                                 replace::SystemErrorText(failure.leftoverCode)});
  }
  return text;
}

}  // namespace lorvex::cli
