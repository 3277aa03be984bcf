#include "cli/run.h"

#include <algorithm>

#include "cli/conversion_job.h"
#include "cli/messages.h"
#include "cli/repository.h"
#include "cli/sources.h"
#include "cli/walk.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

using replace::Failure;
using replace::SystemFailure;
using Fate = FileResult::Fate;

// Files under way per thread: enough that the workers go on while the
// calling thread commits a batch, few enough to hold little memory.
constexpr std::size_t kDepthPerThread = 32;
// Below this size a file is converted on the calling thread, whatever -j.
constexpr std::uint64_t kConvertHereBelow = 64 * 1024;

unsigned Threads(const Options& options) {
  // A check or a description reads each file once, on the calling thread.
  if (options.check || options.info) return 1;
  // One named file has nothing beside it to overlap with: a worker would
  // only move its conversion to another core, away from the caches the
  // calling thread warmed.
  if (!options.recursive && options.files0From.empty() && options.paths.size() == 1) return 1;
  return std::max(options.jobs, 1u);
}

BreakTarget BreakTargetOf(rules::Target target) {
  return target == rules::Target::Lf ? BreakTarget::Lf : BreakTarget::CrLf;
}

FileResult ResultOf(const std::string& path, Fate fate, const rules::FileRule& rule) {
  FileResult result;
  result.path = path;
  result.fate = fate;
  result.rule = rule;
  return result;
}

}  // namespace

Run::Run(const Options& options, const ConvertOptions& conversion, Reporter& reporter)
    : options_(options),
      conversion_(conversion),
      reporter_(reporter),
      output_(MakeOutput(options, reporter)),
      batchLimit_(replace::ReplacementBatchLimit()),
      pipeline_(Threads(options), Threads(options) == 1 ? 1 : kDepthPerThread * Threads(options)) {
  // The files under way hold descriptors and temporary files too.
  if (Threads(options) > 1) {
    batchLimit_ = batchLimit_ > 2 * pipeline_.Depth() ? batchLimit_ - pipeline_.Depth()
                                                      : std::max<std::size_t>(batchLimit_ / 2, 1);
  }
  rule_.target = options.to == "lf" ? rules::Target::Lf : rules::Target::CrLf;
  conversion_.target = BreakTargetOf(rule_.target);
}

Run::~Run() = default;

void Run::Tell(const FileResult& result) {
  const std::uint64_t failures = reporter_.Failures();
  output_->Tell(result);
  if (reporter_.Failures() != failures) ++counts_.failed;
  failuresInFiles_ += reporter_.Failures() - failures;
  Count(result);
  reporter_.FileDone();
}

void Run::Count(const FileResult& result) {
  const ConversionOutcome outcome = result.report.outcome;
  switch (result.fate) {
    case Fate::LeftAlone:
    case Fate::StoredNormalized:
      ++counts_.leftAlone;
      break;
    case Fate::Inspected:
      wouldChange_ = wouldChange_ || outcome == ConversionOutcome::Converted;
      [[fallthrough]];
    case Fate::Kept:
      if (outcome == ConversionOutcome::Binary) ++counts_.leftAlone;
      if (outcome == ConversionOutcome::Unchanged) ++counts_.unchanged;
      if (outcome == ConversionOutcome::Converted) ++counts_.converted;
      break;
    case Fate::Replaced:
      // A failure of the commit is the file's, though told after the file
      // was done with.
      if (result.failure) {
        ++counts_.failed;
        ++failuresInFiles_;
      } else {
        ++converted_;
        ++counts_.converted;
      }
      break;
    case Fate::RulesUnreadable:
    case Fate::Failed:
      break;
  }
}

void Run::File(const replace::FileRef& file, const rules::FileRule& rule) {
  ++files_;
  // A file that the rules leave alone is described (--info) with the target
  // of the file before it.
  if (rule.target != rules::Target::LeaveAlone) conversion_.target = BreakTargetOf(rule.target);
  // Rules half known might have said binary: the file fails untouched.
  const bool unreadable = rule.target == rules::Target::LeaveAlone && rule.why == kRulesUnreadable;
  if (options_.check || options_.info) {
    // Once standard output has failed, nothing more is read for it.
    const bool outputFailed = reporter_.OutputFailedAlready();
    if (unreadable) {
      Tell(ResultOf(file.path, Fate::RulesUnreadable, rule));
    } else if (rule.target != rules::Target::LeaveAlone) {
      if (outputFailed) {
        reporter_.FileDone();
      } else {
        Tell(Inspect(file, rule, Fate::Inspected));
      }
    } else if (!options_.info) {
      Tell(ResultOf(file.path, Fate::LeftAlone, rule));
    } else if (outputFailed) {
      Count(ResultOf(file.path, Fate::LeftAlone, rule));
      reporter_.FileDone();
    } else {
      // A description harms nothing: a file left alone is read all the same.
      Tell(Inspect(file, rule, Fate::LeftAlone));
    }
    return;
  }
  if (rule.target == rules::Target::LeaveAlone) {
    pipeline_.Add({}, [this, result = ResultOf(file.path,
                                               unreadable ? Fate::RulesUnreadable : Fate::LeftAlone,
                                               rule)] { Tell(result); });
    return;
  }
  Convert(file, rule);
}

void Run::StoredNormalized(const std::string& path, const rules::Origin& by) {
  FileResult result = ResultOf(path, Fate::StoredNormalized, {});
  result.normalizedBy = by;
  Tell(result);
}

void Run::InspectBytes(const std::string& path, const std::string& bytes,
                       const rules::FileRule& rule) {
  if (rule.target == rules::Target::LeaveAlone) {
    Tell(ResultOf(path, Fate::LeftAlone, rule));
    return;
  }
  conversion_.target = BreakTargetOf(rule.target);
  BytesSource source(bytes);
  reporter_.BytesRead(bytes.size());
  FileResult result = ResultOf(path, Fate::Inspected, rule);
  result.report = InspectStream(source, conversion_);
  Tell(result);
}

FileResult Run::Inspect(const replace::FileRef& ref, const rules::FileRule& rule, Fate fate) {
  FileResult result = ResultOf(ref.path, fate, rule);
  const auto file = replace::ReadOnlyFile::Open(ref, result.failure);
  if (!file) {
    if (fate == Fate::Inspected) result.fate = Fate::Failed;
    return result;
  }
  try {
    CountingSource source(*file, reporter_);
    result.report = InspectStream(source, conversion_);
  } catch (const SystemFailure& error) {
    result.failure = Failure::SystemError(error.Code());
    if (fate == Fate::Inspected) result.fate = Fate::Failed;
  }
  return result;
}

bool Run::NeedsConversion(const replace::FileRef& ref, TextReport& report) {
  Failure failure;
  const auto file = replace::ReadOnlyFile::Open(ref, failure);
  if (!file) return true;  // the conversion tells why
  try {
    report = InspectStream(*file, conversion_);
  } catch (const SystemFailure&) {
    return true;
  }
  return report.outcome == ConversionOutcome::Converted;
}

void Run::Convert(const replace::FileRef& ref, const rules::FileRule& rule) {
  FileResult result = ResultOf(ref.path, Fate::Failed, rule);
  bool busy = false;
  auto file = replace::ReplaceableFile::Open(ref, options_.keepDate, false, busy, result.failure);
  if (busy) {
    // Another process has the file. A file that needs no change is not
    // waited for at all; for the others, waiting while holding files of our
    // own could wait on a process that waits for ours.
    Settle();
    if (!NeedsConversion(ref, result.report)) {
      result.fate = Fate::Kept;
      result.failure = {};
      Tell(result);
      return;
    }
    Commit();
    result.failure = {};
    file = replace::ReplaceableFile::Open(ref, options_.keepDate, true, busy, result.failure);
  }
  if (!file) {
    pipeline_.Add({}, [this, result] { Tell(result); });
    return;
  }
  auto job = std::make_shared<ConversionJob>();
  job->file = std::move(file);
  job->conversion = conversion_;
  job->result = std::move(result);
  // A small file is converted in less time than handing it to a worker and
  // taking it back costs (a few futex calls and the caches of two cores).
  const bool here = Threads(options_) == 1 || job->file->SizeAtOpen() < kConvertHereBelow;
  job->live = here ? &reporter_ : nullptr;
  pipeline_.Add([job] { job->Work(); },
                [this, job] {
                  Converted(*job);
                  for (replace::Notice& notice : job->notices)
                    replace::AddNotice(std::move(notice));
                  TellNotices(reporter_);
                },
                here);
}

void Run::Converted(ConversionJob& job) {
  reporter_.BytesRead(job.uncounted);
  if (job.result.fate != Fate::Replaced) {
    Tell(job.result);
    return;
  }
  waiting_.push_back({std::move(job.file), std::move(job.result), reporter_.Reserve()});
  if (waiting_.size() >= batchLimit_) Commit();
  reporter_.FileDone();
}

void Run::Commit() {
  if (waiting_.empty()) {
    reporter_.Release();
    return;
  }
  std::vector<replace::ReplaceableFile*> files;
  for (const Waiting& w : waiting_) files.push_back(w.file.get());
  const std::vector<Failure> results = replace::CommitReplacements(files);
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    FileResult& result = waiting_[i].result;
    result.failure = results[i];
    // Its lines go where the file's turn was.
    reporter_.Fill(waiting_[i].place);
    output_->Tell(result);
    reporter_.Filled();
    Count(result);
  }
  waiting_.clear();
  reporter_.Release();
}

void Run::TellTotal() {
  Reporter::Error(
      "\n" +
      CliTextWith(CliText::ExplorerTotal, {std::to_string(files_), std::to_string(converted_),
                                           std::to_string(reporter_.Failures())}) +
      "\n");
}

int Run::Finish(bool withSummary) {
  Settle();
  Commit();
  reporter_.EndProgress();
  // A run over several files ends with what became of them; a check or a
  // description has said it file by file.
  // Operands that failed before they were files count as one each.
  counts_.failed += reporter_.Failures() - failuresInFiles_;
  if (withSummary && !options_.check && !options_.info && counts_.Files() > 1) {
    reporter_.Summary(SummaryText(counts_));
  }
  reporter_.CloseOutput();
  if (reporter_.Failed()) return kExitFailed;
  return options_.check && wouldChange_ ? kExitWouldChange : kExitDone;
}

}  // namespace lorvex::cli
