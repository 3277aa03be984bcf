// One file's conversion under a run: opened on the calling thread, converted
// and made ready to replace the file on any thread, then told and committed
// on the calling thread in the order of the files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/file_result.h"
#include "cli/reporter.h"
#include "conversion/stream_conversion.h"
#include "files/replace.h"

namespace lorvex::cli {

struct ConversionJob {
  std::unique_ptr<replace::ReplaceableFile> file;
  ConvertOptions conversion;
  // For the progress line, when converted on the calling thread.
  Reporter* live = nullptr;
  // Its path and rule are set before the work; the work decides the rest:
  // Replaced (ready to commit), Kept (the temporary file removed, with the
  // failure of that removal if any) or Failed.
  FileResult result;
  std::uint64_t uncounted = 0;  // bytes read but not yet on the progress line
  // What the files layer did on its own meanwhile.
  std::vector<replace::Notice> notices;

  void Work();

 private:
  void Convert();
};

}  // namespace lorvex::cli
