/*
 * Converts one file and settles its fate, which starts as Failed so that every early way out
 * leaves a failure; only a Converted outcome whose Finish reports nothing becomes Replaced.
 */
#include "cli/conversion_job.h"

#include "cli/sources.h"

namespace lorvex::cli {

using replace::Failure;
using replace::SystemFailure;
using Fate = FileResult::Fate;

void ConversionJob::Work() {
  Convert();
  notices = replace::TakeNotices();
}

void ConversionJob::Convert() {
  result.fate = Fate::Failed;
  try {
    CountingSource source(file->Source(), live);
    try {
      result.report = ConvertStream(source, file->Sink(), conversion);
    } catch (...) {
      // Taken before the exception leaves this block: the source no longer exists when the outer
      // handler runs.
      uncounted = source.Uncounted();
      throw;
    }
    uncounted = source.Uncounted();
    result.head = source.Head();
  } catch (const SystemFailure& error) {
    result.failure = Failure::SystemError(error.Code()).With(file->Abandon());
    return;
  }
  if (result.report.outcome != ConversionOutcome::Converted) {
    result.failure = file->Abandon();
    result.fate = Fate::Kept;
    return;
  }
  result.failure = file->Finish();
  if (!result.failure) result.fate = Fate::Replaced;
}

}  // namespace lorvex::cli
