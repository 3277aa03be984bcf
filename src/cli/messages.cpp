/*
 * Puts results into words for people: names, rules, targets, changes and totals. The wording comes
 * from the CliText table, and the functions here choose the entries and fill in counts and names.
 * Longer texts are joined from clauses, with a separator only between those that apply.
 * EscapedName makes names printable, and RuleName uses it, so whatever shows a rule's origin gets
 * the escaped form.
 */
#include "cli/messages.h"

#include <cstdio>

#include "cli/file_signature.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

#ifdef _WIN32
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

}  // namespace

std::string EscapedName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' && kEscapeBackslash) {
      out += "\\\\";
    } else if (byte >= 0x20 && byte != 0x7F) {
      // Bytes from 0x80 up pass as they are, so a name in UTF-8 stays readable.
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[8];
      // Two digits at all times, so that an escape's end is clear: 0x1B becomes \x1B.
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

std::string RuleName(const rules::Origin& origin) {
  if (origin.file.empty()) return "-";
  return EscapedName(origin.file) + ":" + std::to_string(origin.line);
}

std::string LeftAloneText(const rules::FileRule& rule) {
  return CliTextWith(CliText::LeftAloneByRule, {rule.why, RuleName(rule.origin)});
}

const char* TargetName(rules::Target target) {
  switch (target) {
    case rules::Target::CrLf:
      return "crlf";
    case rules::Target::Lf:
      return "lf";
    case rules::Target::LeaveAlone:
      break;
  }
  return "none";
}

std::string SummaryText(const RunCounts& counts) {
  std::string text;
  const auto add = [&](std::uint64_t count, CliText what) {
    // Zero counts leave neither text nor separator: 2 converted, 0 unchanged and 1 failed give two
    // clauses with one separator. If all are zero the text is empty.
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

std::string ChangeSummary(const TextReport& report, rules::Target target) {
  // Any outcome but Converted reads as empty or unchanged here, a binary one too; BinaryNote has
  // the words for that.
  if (report.outcome != ConversionOutcome::Converted) {
    return CliTextOf(report.size == 0 ? CliText::Empty : CliText::Unchanged);
  }
  const std::string crlf = std::to_string(report.breaks.crlf);
  const std::string lf = std::to_string(report.breaks.lf);
  const std::string cr = std::to_string(report.breaks.cr);
  const std::string separator = CliTextOf(CliText::ClauseSeparator);
  std::string text = CliTextWith(CliText::Converted, {TextKindName(report.kind)});
  // Names only breaks that are replaced. With 3 CR LF, 5 LF and no CR, a target of LF tells of the
  // 3 and a target of CR LF of the 5. No clause is added when only the end of the file changes.
  if (target == rules::Target::Lf) {
    if (report.breaks.crlf && report.breaks.cr) {
      text += separator + CliTextWith(CliText::BreaksChangedToLf, {crlf, cr});
    } else if (report.breaks.crlf) {
      text += separator + CliTextWith(CliText::BreaksChangedCrLfToLf, {crlf});
    } else if (report.breaks.cr) {
      text += separator + CliTextWith(CliText::BreaksChangedCrToLf, {cr});
    }
  } else if (report.breaks.lf && report.breaks.cr) {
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

std::string BinaryNote(const TextReport& report, const std::string& head) {
  // A known signature goes first, whatever else the report holds, so the general binary text is
  // only for files whose first bytes match none.
  if (const auto kind = SignatureKind(head)) {
    return CliTextWith(CliText::BinaryOfKind,
                       {CliTextWith(kind->category, {std::string(kind->format)})});
  }
  // Binary without a NUL byte: a UTF-16 byte-order mark and an odd length,
  // which 16-bit units cannot convert without a byte left over.
  return CliTextOf(report.hasNul ? CliText::Binary : CliText::OddUtf16);
}

}  // namespace lorvex::cli
