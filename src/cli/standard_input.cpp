// Standard input: checked or described as a file named "-", or filtered to
// standard output, converted or passed on as it came.
#include <vector>

#include "cli/run.h"
#include "cli/sources.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

void CopyThrough(ByteSource& source, ByteSink& sink, std::size_t block) {
  std::vector<char> buffer(block);
  while (const std::size_t got = source.Read(buffer.data(), buffer.size())) {
    sink.Write(buffer.data(), got);
  }
}

}  // namespace

void Run::StandardInput() {
  static const std::string kName = "-";
  const bool filter = !options_.check && !options_.info;
  // The output would be read back as input, and grow without end.
  if (filter && replace::StandardInputIsOutput()) {
    reporter_.Fail(kName, CliTextOf(CliText::InputIsOutput));
    return;
  }
  replace::Failure failure;
  const auto input = replace::OpenStandardInput(failure);
  if (failure) reporter_.Fail(kName, failure);
  if (!input) return;
  FileResult result;
  result.path = kName;
  result.rule = rule_;
  try {
    CountingSource source(*input, reporter_);
    result.report = InspectStream(source, conversion_);
    result.head = source.Head();
    if (!filter) {
      result.fate = FileResult::Fate::Inspected;
      output_->Tell(result);
      Count(result);
      return;
    }
    // A filter passes on what it does not convert as it came.
    input->Rewind();
    const auto output = replace::StandardOutputSink();
    if (result.report.outcome == ConversionOutcome::Converted) {
      ConvertOptions known = conversion_;
      known.kind = result.report.kind;
      known.deferOutput = false;
      ConvertStream(*input, *output, known);
    } else {
      CopyThrough(*input, *output, conversion_.blockSize);
    }
    result.fate = FileResult::Fate::Kept;
    output_->Tell(result);
  } catch (const replace::OutputFailure& error) {
    reporter_.OutputFailed(error.Code());
  } catch (const replace::SystemFailure& error) {
    reporter_.Fail(kName, replace::Failure::SystemError(error.Code()));
  }
}

}  // namespace lorvex::cli
