// The work of one run: each file converted, checked or described, standard
// input filtered, and the replacements committed in batches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/pipeline.h"
#include "cli/report.h"
#include "conversion/stream_conversion.h"
#include "files/folder.h"
#include "files/replace.h"

namespace lorvex::cli {

class Run {
 public:
  Run(const Options& options, const ConvertOptions& conversion, Reporter& reporter);
  ~Run();

  // `rule`: the file's target, or why it is left alone.
  void File(const replace::FileRef& file, const rules::FileRule& rule);
  // What --check says of content that is no file of the working copy: a
  // path's content staged in git's index.
  void InspectBytes(const std::string& path, const std::string& bytes, const rules::FileRule& rule);
  // A file passed over with a reason, counted with those left alone.
  void PassOver(const std::string& path, const std::string& why);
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
    std::string path;
    TextReport report;
    rules::Target target;
    std::size_t place;  // of its line among the held ones
  };

  struct Job;

  // Counts the failures told by `tell` as the file's, and ends the file.
  template <class Tell>
  void TellFile(Tell tell);
  void Inspect(const replace::FileRef& file);
  // What --check or --info says of one file or of standard input.
  void TellInspection(const std::string& path, const TextReport& report,
                      const rules::FileRule& rule);
  void LeaveAlone(const replace::FileRef& file, const rules::FileRule& rule);
  void Convert(const replace::FileRef& file);
  // On the calling thread, in the order of the files.
  void Converted(Job& job);
  // What a conversion would do to a file that another process holds, read
  // without waiting for it.
  bool NeedsConversion(const replace::FileRef& file, TextReport& report);
  // `head`: the file's first bytes, as far as they were read.
  void TellUnconverted(const std::string& path, const TextReport& report, const std::string& head,
                       const replace::Failure& removal, rules::Target target);
  void Commit();

  const Options& options_;
  ConvertOptions conversion_;
  Reporter& reporter_;
  rules::FileRule rule_;  // of the file at hand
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
