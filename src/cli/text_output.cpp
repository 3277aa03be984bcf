// The text form: --info's columns and --check's PATH:LINE lines, which
// editors and CI problem matchers read.
#include <cstdio>
#include <vector>

#include "cli/messages.h"
#include "cli/output.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

// One --info line: the counts, the kind, and the file's target and the rule
// that set it.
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

// What --check says of a file that would change, the counts that are not
// zero: "PATH:LINE: N lone LF, N lone CR[, no line break at the end][, EOF
// ...]", or towards LF "N CR LF, N lone CR".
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
  std::string text = EscapedName(path) + ":" + std::to_string(report.firstChangedLine) + ": ";
  const std::string separator = CliTextOf(CliText::ListSeparator);
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

class TextOutput final : public Output {
 public:
  using Output::Output;

 private:
  void Inspection(const FileResult& result) override {
    if (Info()) {
      reporter_.Output(InfoLine(result.path, result.report, result.rule));
      return;
    }
    // A check's lines are for the files that would change.
    if (result.report.outcome != ConversionOutcome::Converted) return;
    reporter_.Output(CheckLine(result.path, result.report, result.rule.target));
  }
  void LeftAloneByRule(const FileResult& result) override {
    reporter_.Verbose(result.path, LeftAloneText(result.rule));
  }
  bool FailureInRecord() const noexcept override { return false; }
};

}  // namespace

std::unique_ptr<Output> MakeTextOutput(const Options& options, Reporter& reporter) {
  return std::make_unique<TextOutput>(options, reporter);
}

}  // namespace lorvex::cli
