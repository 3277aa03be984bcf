#include "cli/run.h"

#include <algorithm>

#include "cli/file_signature.h"
#include "cli/repository.h"
#include "cli/walk.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

using replace::Failure;
using replace::SystemFailure;

// Counts what the conversion reads, for the progress line, and keeps the
// first bytes, whose signature names the kind of a binary file. Without a
// reporter (on a thread of its own) the count waits for the file's turn.
class CountingSource final : public ByteSource {
 public:
  CountingSource(ByteSource& inner, Reporter* reporter) : inner_(inner), reporter_(reporter) {}
  CountingSource(ByteSource& inner, Reporter& reporter) : CountingSource(inner, &reporter) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = inner_.Read(buffer, size);
    if (reporter_) {
      reporter_->BytesRead(got);
    } else {
      uncounted_ += got;
    }
    if (!rewound_ && head_.size() < kSignatureBytes) {
      head_.append(buffer, std::min(got, kSignatureBytes - head_.size()));
    }
    return got;
  }
  void Rewind() override {
    inner_.Rewind();
    rewound_ = true;
  }
  const std::string& Head() const noexcept { return head_; }
  std::uint64_t Uncounted() const noexcept { return uncounted_; }

 private:
  ByteSource& inner_;
  Reporter* reporter_;
  std::uint64_t uncounted_ = 0;
  std::string head_;
  bool rewound_ = false;
};

// Why a binary file is left alone. A file whose signature names its kind is
// never offered --force, which would ruin it.
std::string BinaryNote(const TextReport& report, const std::string& head) {
  if (const auto kind = SignatureKind(head)) {
    return CliTextWith(CliText::BinaryOfKind,
                       {CliTextWith(kind->category, {std::string(kind->format)})});
  }
  // Binary without a NUL byte: a UTF-16 byte-order mark and an odd length,
  // which 16-bit units cannot convert without a byte left over.
  return CliTextOf(report.hasNul ? CliText::Binary : CliText::OddUtf16);
}

void CopyThrough(ByteSource& source, ByteSink& sink, std::size_t block) {
  std::vector<char> buffer(block);
  while (const std::size_t got = source.Read(buffer.data(), buffer.size())) {
    sink.Write(buffer.data(), got);
  }
}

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

}  // namespace

// A file being converted: opened on the calling thread, converted and
// completed on any, told and committed on the calling thread.
struct Run::Job {
  std::unique_ptr<replace::ReplaceableFile> file;
  std::string path;
  ConvertOptions conversion;
  rules::Target target;
  Reporter* live;  // for the progress line, when converted on the calling thread
  TextReport report;
  std::string head;
  std::uint64_t uncounted = 0;
  enum class End { Failed, Unconverted, Finished } end = End::Failed;
  Failure failure;  // or, when left unconverted, the removal of the temporary file
  std::vector<replace::Notice> notices;  // of what the files layer did on its own meanwhile

  void Work() {
    Convert();
    notices = replace::TakeNotices();
  }

  void Convert() {
    try {
      CountingSource source(file->Source(), live);
      try {
        report = ConvertStream(source, file->Sink(), conversion);
      } catch (...) {
        uncounted = source.Uncounted();
        throw;
      }
      uncounted = source.Uncounted();
      head = source.Head();
    } catch (const SystemFailure& error) {
      failure = Failure::SystemError(error.Code()).With(file->Abandon());
      return;
    }
    if (report.outcome != ConversionOutcome::Converted) {
      failure = file->Abandon();
      end = End::Unconverted;
      return;
    }
    failure = file->Finish();
    if (!failure) end = End::Finished;
  }
};

Run::Run(const Options& options, const ConvertOptions& conversion, Reporter& reporter)
    : options_(options),
      conversion_(conversion),
      reporter_(reporter),
      batchLimit_(replace::ReplacementBatchLimit()),
      pipeline_(Threads(options), Threads(options) == 1 ? 1 : kDepthPerThread * Threads(options)) {
  // The files under way hold descriptors and temporary files too.
  if (Threads(options) > 1) {
    batchLimit_ = batchLimit_ > 2 * pipeline_.Depth() ? batchLimit_ - pipeline_.Depth()
                                                      : std::max<std::size_t>(batchLimit_ / 2, 1);
  }
  rule_.target = options.to == "lf" ? rules::Target::Lf : rules::Target::CrLf;
  conversion_.target = rule_.target == rules::Target::Lf ? BreakTarget::Lf : BreakTarget::CrLf;
}

Run::~Run() = default;

// A byte string as the engine reads a file.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(const std::string& bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, got, buffer);
    at_ += got;
    return got;
  }
  void Rewind() override { at_ = 0; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

template <class Tell>
void Run::TellFile(Tell tell) {
  const std::uint64_t failures = reporter_.Failures();
  tell();
  if (reporter_.Failures() != failures) ++counts_.failed;
  failuresInFiles_ += reporter_.Failures() - failures;
  reporter_.FileDone();
}

void Run::File(const replace::FileRef& file, const rules::FileRule& rule) {
  ++files_;
  rule_ = rule;
  if (rule.target != rules::Target::LeaveAlone) {
    conversion_.target = rule.target == rules::Target::Lf ? BreakTarget::Lf : BreakTarget::CrLf;
  }
  if (options_.check || options_.info) {
    TellFile([&] {
      if (rule.target == rules::Target::LeaveAlone) {
        LeaveAlone(file, rule);
      } else if (!reporter_.OutputFailedAlready()) {
        // Once standard output has failed, nothing more can be told.
        Inspect(file);
      }
    });
    return;
  }
  if (rule.target == rules::Target::LeaveAlone) {
    pipeline_.Add({}, [this, path = file.path, rule] {
      TellFile([&] { LeaveAlone(replace::FileRef::Named(path), rule); });
    });
    return;
  }
  Convert(file);
}

void Run::LeaveAlone(const replace::FileRef& file, const rules::FileRule& rule) {
  if (rule.why == kRulesUnreadable) {
    // Rules half known might have said binary: the file fails untouched.
    reporter_.Fail(file.path, LeftAloneText(rule));
    return;
  }
  ++counts_.leftAlone;
  if (options_.info) {
    // A description harms nothing: the counts are shown, with why nothing
    // would change.
    if (reporter_.OutputFailedAlready()) return;
    Inspect(file);
    reporter_.Note(file.path, LeftAloneText(rule));
    return;
  }
  if (options_.check && options_.json) {
    if (!reporter_.OutputFailedAlready()) reporter_.Output(LeftAloneJson(file.path, rule));
    return;
  }
  reporter_.Verbose(file.path, LeftAloneText(rule));
}

void Run::PassOver(const std::string& path, const std::string& why) {
  ++counts_.leftAlone;
  reporter_.Verbose(path, why);
  reporter_.FileDone();
}

void Run::InspectBytes(const std::string& path, const std::string& bytes,
                       const rules::FileRule& rule) {
  rule_ = rule;
  const std::uint64_t failures = reporter_.Failures();
  if (rule.target == rules::Target::LeaveAlone) {
    ++counts_.leftAlone;
    if (options_.json) {
      reporter_.Output(LeftAloneJson(path, rule));
    } else {
      reporter_.Verbose(path, LeftAloneText(rule));
    }
  } else {
    conversion_.target = rule.target == rules::Target::Lf ? BreakTarget::Lf : BreakTarget::CrLf;
    BytesSource source(bytes);
    reporter_.BytesRead(bytes.size());
    TellInspection(path, InspectStream(source, conversion_), rule);
  }
  if (reporter_.Failures() != failures) ++counts_.failed;
  failuresInFiles_ += reporter_.Failures() - failures;
  reporter_.FileDone();
}

void Run::Inspect(const replace::FileRef& ref) {
  const std::string& path = ref.path;
  Failure failure;
  const auto file = replace::ReadOnlyFile::Open(ref, failure);
  if (!file) {
    reporter_.Fail(path, failure);
    return;
  }
  TextReport report;
  try {
    CountingSource source(*file, reporter_);
    report = InspectStream(source, conversion_);
  } catch (const SystemFailure& error) {
    reporter_.Fail(path, Failure::SystemError(error.Code()));
    return;
  }
  TellInspection(path, report, rule_);
}

void Run::TellInspection(const std::string& path, const TextReport& report,
                         const rules::FileRule& rule) {
  const bool changes = report.outcome == ConversionOutcome::Converted;
  wouldChange_ = wouldChange_ || changes;
  if (options_.info) {
    reporter_.Output(options_.json ? InfoJson(path, report, rule) : InfoLine(path, report, rule));
    return;
  }
  // The conversion would fail on this file: so does the check.
  const bool fails = report.outcome == ConversionOutcome::DataAfterEndOfText;
  const std::string failure = fails ? CliTextOf(CliText::DataAfterEndOfText) : std::string();
  if (options_.json) {
    const std::string record = CheckJson(path, report, rule);
    reporter_.Output(fails ? WithErrorField(record, failure) : record);
  } else if (changes) {
    reporter_.Output(CheckLine(path, report, rule.target));
  }
  if (fails) reporter_.Fail(path, failure, options_.json);
  if (!fails && rule.target != rules::Target::LeaveAlone) {
    ++(changes                                       ? counts_.converted
       : report.outcome == ConversionOutcome::Binary ? counts_.leftAlone
                                                     : counts_.unchanged);
  }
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

void Run::Convert(const replace::FileRef& ref) {
  const std::string& path = ref.path;
  Failure failure;
  bool busy = false;
  auto file = replace::ReplaceableFile::Open(ref, options_.keepDate, false, busy, failure);
  if (busy) {
    // Another process has the file. A file that needs no change is not
    // waited for at all; for the others, waiting while holding files of our
    // own could wait on a process that waits for ours.
    Settle();
    TextReport report;
    if (!NeedsConversion(ref, report)) {
      TellFile([&] { TellUnconverted(path, report, {}, Failure{}, rule_.target); });
      return;
    }
    Commit();
    file = replace::ReplaceableFile::Open(ref, options_.keepDate, true, busy, failure);
  }
  if (!file) {
    pipeline_.Add({}, [this, path, failure] { TellFile([&] { reporter_.Fail(path, failure); }); });
    return;
  }
  auto job = std::make_shared<Job>();
  job->file = std::move(file);
  job->path = path;
  job->conversion = conversion_;
  job->target = rule_.target;
  // A small file is converted in less time than handing it to a worker and
  // taking it back costs (a few futex calls and the caches of two cores).
  const bool here = Threads(options_) == 1 || job->file->SizeAtOpen() < kConvertHereBelow;
  job->live = here ? &reporter_ : nullptr;
  pipeline_.Add([job] { job->Work(); },
                [this, job] {
                  TellFile([&] { Converted(*job); });
                  for (replace::Notice& notice : job->notices)
                    replace::AddNotice(std::move(notice));
                  TellNotices(reporter_);
                },
                here);
}

void Run::Converted(Job& job) {
  reporter_.BytesRead(job.uncounted);
  if (job.end == Job::End::Finished) {
    waiting_.push_back(
        {std::move(job.file), job.path, job.report, job.target, reporter_.Reserve()});
    if (waiting_.size() >= batchLimit_) Commit();
  } else if (job.end == Job::End::Unconverted) {
    TellUnconverted(job.path, job.report, job.head, job.failure, job.target);
  } else {
    reporter_.Fail(job.path, job.failure);
  }
}

void Run::TellUnconverted(const std::string& path, const TextReport& report,
                          const std::string& head, const Failure& removal, rules::Target target) {
  switch (report.outcome) {
    case ConversionOutcome::Unchanged:
      ++counts_.unchanged;
      reporter_.Verbose(path, ChangeSummary(report, target));
      break;
    case ConversionOutcome::Binary:
      ++counts_.leftAlone;
      reporter_.Note(path, BinaryNote(report, head));
      break;
    case ConversionOutcome::DataAfterEndOfText:
      reporter_.Fail(path, CliTextOf(CliText::DataAfterEndOfText));
      break;
    case ConversionOutcome::Converted:
      break;
  }
  if (removal) reporter_.Fail(path, removal);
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
    const Waiting& w = waiting_[i];
    if (results[i]) {
      // A file's failure, though told after the file was done with.
      reporter_.FillFail(w.place, w.path, FailureText(results[i]));
      ++counts_.failed;
      ++failuresInFiles_;
    } else {
      ++converted_;
      reporter_.FillVerbose(w.place, w.path, ChangeSummary(w.report, w.target));
      if (options_.listChanged) reporter_.Output(EscapedName(w.path));
      ++counts_.converted;
    }
  }
  waiting_.clear();
  reporter_.Release();
}

void Run::StandardInput() {
  static const std::string kName = "-";
  const bool filter = !options_.check && !options_.info;
  // The output would be read back as input, and grow without end.
  if (filter && replace::StandardInputIsOutput()) {
    reporter_.Fail(kName, CliTextOf(CliText::InputIsOutput));
    return;
  }
  Failure failure;
  const auto input = replace::OpenStandardInput(failure);
  if (failure) reporter_.Fail(kName, failure);
  if (!input) return;
  try {
    CountingSource source(*input, reporter_);
    const TextReport report = InspectStream(source, conversion_);
    if (!filter) {
      TellInspection(kName, report, rule_);
      return;
    }
    // A filter passes on what it does not convert as it came.
    input->Rewind();
    const auto output = replace::StandardOutputSink();
    if (report.outcome == ConversionOutcome::Converted) {
      ConvertOptions known = conversion_;
      known.kind = report.kind;
      known.deferOutput = false;
      ConvertStream(*input, *output, known);
    } else {
      CopyThrough(*input, *output, conversion_.blockSize);
    }
    if (report.outcome == ConversionOutcome::Binary) {
      reporter_.Note(kName, BinaryNote(report, source.Head()));
    } else if (report.outcome == ConversionOutcome::DataAfterEndOfText) {
      reporter_.Fail(kName, CliTextOf(CliText::DataAfterEndOfText));
    } else {
      reporter_.Verbose(kName, ChangeSummary(report, rule_.target));
    }
  } catch (const replace::OutputFailure& error) {
    reporter_.OutputFailed(error.Code());
  } catch (const SystemFailure& error) {
    reporter_.Fail(kName, Failure::SystemError(error.Code()));
  }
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
