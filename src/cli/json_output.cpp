// The JSON form: one record a file and line, for CI. The fields and their
// order are the man page's and the README's; a test holds them to what is
// written here.
#include "cli/json.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

const char* OutcomeName(ConversionOutcome outcome) {
  // No default case, so that a compiler can warn of an outcome without a name here; the return
  // after the switch serves a value outside the enumeration.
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
  return "unchanged";
}

// The line that a conversion would change first, or null.
std::string LineField(const TextReport& report) {
  // Zero stands for no changed line and is written as null, so a reader of the record never takes
  // it for a line number.
  return ",\"line\":" +
         (report.firstChangedLine ? std::to_string(report.firstChangedLine) : std::string("null"));
}

// --info's fields beyond the counts and the kind.
std::string InfoExtraFields(const TextReport& report) {
  return std::string(",\"bom\":") + Bool(report.hasBom) + LineField(report);
}

// What would change, as the --check line tells it.
std::string CheckExtraFields(const TextReport& report, rules::Target target) {
  // Only the breaks that the target would replace are counted, beside the lone CRs. With 3 CR LF,
  // 2 LF and 1 CR, a target of LF gives "crlf":3,"cr":1 and any other gives "lf":2,"cr":1.
  const bool toLf = target == rules::Target::Lf;
  // "removesSub" needs a Converted outcome as well as a SUB in the file: in a file that is left as
  // it is, the SUB stays too.
  return LineField(report) +
         (toLf ? ",\"crlf\":" + std::to_string(report.breaks.crlf)
               : ",\"lf\":" + std::to_string(report.breaks.lf)) +
         ",\"cr\":" + std::to_string(report.breaks.cr) +
         ",\"addsBreakAtEnd\":" + Bool(report.addsFinalBreak) +
         ",\"removesSub\":" + Bool(report.outcome == ConversionOutcome::Converted && report.hasSub);
}

std::string RuleFields(const rules::FileRule& rule) {
  // "rule" is null when no rules file set the target. Otherwise it is the file and line from
  // RuleName, repaired first because a file's name may hold bytes that are not UTF-8, which
  // JsonString must not get.
  std::string fields =
      std::string(",\"target\":\"") + TargetName(rule.target) + "\",\"rule\":" +
      (rule.origin.file.empty() ? std::string("null")
                                : JsonString(WithReplacementCharacters(RuleName(rule.origin))));
  // The reason is there only for a file left alone, so a reader must take "why" as an optional
  // field.
  if (rule.target == rules::Target::LeaveAlone) fields += ",\"why\":" + JsonString(rule.why);
  return fields;
}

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

std::string CheckJson(const std::string& path, const TextReport& report,
                      const rules::FileRule& rule) {
  // "wouldChange" is true for a Converted outcome alone; for the others "outcome" tells why it is
  // false.
  return "{" + JsonPath(path) +
         ",\"wouldChange\":" + Bool(report.outcome == ConversionOutcome::Converted) +
         ",\"encoding\":\"" + TextKindName(report.kind) + "\",\"outcome\":\"" +
         OutcomeName(report.outcome) + "\"" + CheckExtraFields(report, rule.target) +
         RuleFields(rule) + "}";
}

std::string LeftAloneJson(const std::string& path, const rules::FileRule& rule) {
  // There is no report to draw on here, so the record has no counts, encoding or outcome, just the
  // rule behind the decision.
  return "{" + JsonPath(path) + ",\"wouldChange\":false" + RuleFields(rule) + "}";
}

// Writes one record for each result it is given, through the reporter. Info() picks between the
// two forms of an inspected file, and a file that the rules leave alone has a third, shorter form.
class JsonOutput final : public Output {
 public:
  using Output::Output;

 private:
  void Inspection(const FileResult& result) override {
    const TextReport& report = result.report;
    if (Info()) {
      reporter_.Output(InfoJson(result.path, report, result.rule));
      return;
    }
    const std::string record = CheckJson(result.path, report, result.rule);
    // Data after the end of the text is told as an error inside the check record, which keeps its
    // usual fields: "wouldChange" is false and "error" comes last. The --info record above shows
    // the same case by its "outcome" only.
    reporter_.Output(report.outcome == ConversionOutcome::DataAfterEndOfText
                         ? WithErrorField(record, CliTextOf(CliText::DataAfterEndOfText))
                         : record);
  }
  void LeftAloneByRule(const FileResult& result) override {
    reporter_.Output(LeftAloneJson(result.path, result.rule));
  }
  bool FailureInRecord() const noexcept override { return true; }
};

}  // namespace

std::unique_ptr<Output> MakeJsonOutput(const Options& options, Reporter& reporter) {
  return std::make_unique<JsonOutput>(options, reporter);
}

}  // namespace lorvex::cli
