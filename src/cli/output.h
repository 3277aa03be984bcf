// How a run's files are told: an output renders each file's record
// (FileResult) in its own form, the same messages on standard error for all
// and, for --check and --info, its own lines or records on standard output.
// An output only renders: what became of the file was decided before.
//
// The forms: text lines (text_output.cpp) and JSON records
// (json_output.cpp). A new form is a new Output beside them.
#pragma once

#include <memory>

#include "cli/file_result.h"
#include "cli/options.h"
#include "cli/reporter.h"

namespace lorvex::cli {

class Output {
 public:
  Output(const Options& options, Reporter& reporter);
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Tell(const FileResult& result);

 protected:
  // Standard output's part: what --check or --info says of a file that was
  // read.
  virtual void Inspection(const FileResult& result) = 0;
  // What --check says of a file that the rules leave alone.
  virtual void LeftAloneByRule(const FileResult& result) = 0;
  // Whether a failure's record is part of the file's own (Inspection).
  virtual bool FailureInRecord() const noexcept = 0;

  bool Info() const noexcept { return info_; }
  Reporter& reporter_;

 private:
  bool info_;
  bool check_;
  bool listChanged_;
};

// The output that the options ask for.
std::unique_ptr<Output> MakeOutput(const Options& options, Reporter& reporter);

}  // namespace lorvex::cli
