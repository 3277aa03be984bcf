// The work of one run: what becomes of each file, decided here as one record
// (FileResult) and told through the output; the conversions handed to the
// pipeline, and the replacements committed in batches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/file_result.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/pipeline.h"
#include "cli/reporter.h"
#include "conversion/stream_conversion.h"
#include "files/folder.h"
#include "files/replace.h"

namespace lorvex::cli {

struct ConversionJob;

class Run {
 public:
  Run(const Options& options, const ConvertOptions& conversion, Reporter& reporter);
  ~Run();

  // `rule`: the file's target, or why it is left alone.
  void File(const replace::FileRef& file, const rules::FileRule& rule);
  // What --check says of content that is no file of the working copy: a
  // path's content staged in git's index.
  void InspectBytes(const std::string& path, const std::string& bytes, const rules::FileRule& rule);
  // A staged path that is not looked at: git normalizes what it stores, by
  // the rule at `by`.
  void StoredNormalized(const std::string& path, const rules::Origin& by);
  // In standard_input.cpp.
  void StandardInput();
  // Commits what waits and answers with the exit status.
  // `withSummary`: a run over several files ends with a line of what became
  // of them; not where the caller tells a total of its own.
  int Finish(bool withSummary = true);
  // After Finish: how many files were met, converted and failed.
  void TellTotal();
  // Tells every file met so far, before something else is told.
  void Settle() { pipeline_.Drain(); }

 private:
  struct Waiting {
    std::unique_ptr<replace::ReplaceableFile> file;
    FileResult result;
    std::size_t place;  // of its lines among the held ones
  };

  // Tells a file's record, and counts what became of it; failures told
  // meanwhile are the file's.
  void Tell(const FileResult& result);
  void Count(const FileResult& result);
  // Reads a file for --check or --info; `fate`: Inspected, or LeftAlone for
  // a description of a file that the rules leave alone.
  FileResult Inspect(const replace::FileRef& file, const rules::FileRule& rule,
                     FileResult::Fate fate);
  void Convert(const replace::FileRef& file, const rules::FileRule& rule);
  // On the calling thread, in the order of the files.
  void Converted(ConversionJob& job);
  // What a conversion would do to a file that another process holds, read
  // without waiting for it.
  bool NeedsConversion(const replace::FileRef& file, TextReport& report);
  void Commit();
  // The conversion's options for a file's target.
  ConvertOptions ConversionFor(const rules::FileRule& rule) const;

  const Options& options_;
  ConvertOptions conversion_;
  Reporter& reporter_;
  std::unique_ptr<Output> output_;
  rules::FileRule rule_;  // of standard input: --to
  RunCounts counts_;
  std::uint64_t failuresInFiles_ = 0;
  bool wouldChange_ = false;
  std::uint64_t files_ = 0;
  std::uint64_t converted_ = 0;
  std::vector<Waiting> waiting_;
  std::size_t batchLimit_;
  // Last: gone before what its files' tells use.
  Pipeline pipeline_;
};

}  // namespace lorvex::cli
