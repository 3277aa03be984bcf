/*
 * Picks the output form that a run asks for and turns each file's finished record into messages.
 * Tell branches on the record's fate: diagnostics go straight to the shared reporter, while what a
 * check or an info run prints of a file goes through the virtual Inspection and LeftAloneByRule of
 * the form that MakeOutput chose.
 */
#include "cli/output.h"

#include "cli/messages.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {

// Declared here and not in the header, so callers see no concrete form; a new form needs a line
// here and a case in MakeOutput.
std::unique_ptr<Output> MakeTextOutput(const Options& options, Reporter& reporter);
std::unique_ptr<Output> MakeJsonOutput(const Options& options, Reporter& reporter);

std::unique_ptr<Output> MakeOutput(const Options& options, Reporter& reporter) {
  return options.json ? MakeJsonOutput(options, reporter) : MakeTextOutput(options, reporter);
}

// The flags are copied, but the reporter is held by reference and must outlive the output.
Output::Output(const Options& options, Reporter& reporter)
    : reporter_(reporter),
      info_(options.info),
      check_(options.check),
      listChanged_(options.listChanged) {}

void Output::Tell(const FileResult& result) {
  using Fate = FileResult::Fate;
  const std::string& path = result.path;
  const TextReport& report = result.report;
  switch (result.fate) {
    case Fate::RulesUnreadable:
      reporter_.Fail(path, LeftAloneText(result.rule));
      return;
    case Fate::LeftAlone:
      if (info_) {
        // A description harms nothing: the counts are shown, with why
        // nothing would change.
        if (result.failure) {
          // The failure is told in place of the counts; the note on the rule follows either way.
          reporter_.Fail(path, result.failure);
        } else {
          Inspection(result);
        }
        reporter_.Note(path, LeftAloneText(result.rule));
      } else if (check_) {
        LeftAloneByRule(result);
      } else {
        reporter_.Verbose(path, LeftAloneText(result.rule));
      }
      return;
    case Fate::StoredNormalized:
      reporter_.Verbose(path,
                        CliTextWith(CliText::StagedNormalized, {RuleName(result.normalizedBy)}));
      return;
    case Fate::Inspected:
      Inspection(result);
      // The conversion would fail on this file: so does the check.
      if (!info_ && report.outcome == ConversionOutcome::DataAfterEndOfText) {
        // Told after the record, with word of whether that record already carries the failure.
        reporter_.Fail(path, CliTextOf(CliText::DataAfterEndOfText), FailureInRecord());
      }
      return;
    case Fate::Kept:
      switch (report.outcome) {
        case ConversionOutcome::Unchanged:
        case ConversionOutcome::Converted:  // the filter's output
          reporter_.Verbose(path, ChangeSummary(report, result.rule.target));
          break;
        case ConversionOutcome::Binary:
          reporter_.Note(path, BinaryNote(report, result.head));
          break;
        case ConversionOutcome::DataAfterEndOfText:
          reporter_.Fail(path, CliTextOf(CliText::DataAfterEndOfText));
          break;
      }
      // A kept file can carry a failure besides its outcome: both are told.
      if (result.failure) reporter_.Fail(path, result.failure);
      return;
    case Fate::Replaced:
      // A failure wins even here: neither the summary nor the changed file's name follows it.
      if (result.failure) {
        reporter_.Fail(path, FailureText(result.failure));
        return;
      }
      reporter_.Verbose(path, ChangeSummary(report, result.rule.target));
      if (listChanged_) reporter_.Output(EscapedName(path));
      return;
    case Fate::Failed:
      reporter_.Fail(path, result.failure);
      return;
  }
}

}  // namespace lorvex::cli
