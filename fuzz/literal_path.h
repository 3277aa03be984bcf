// The conversion as the rules read, line by line: ReadLine, then
// NormaliseLineBreaks, then CR LF, with the mends for the end of the text.
// Slow and plain; the fuzz targets hold the engine against it.
#pragma once

#include <string>
#include <string_view>

#include "conversion/line_breaks.h"
#include "conversion/line_file.h"
#include "support/memory_file_system.h"

namespace lorvex::fuzz {

// The text of `file` (before its first SUB) under the lead bytes of
// `codePage`. Data after the SUB is the caller's matter.
inline std::string LiteralConvert(std::string_view file, const CodePageInfo& codePage,
                                  std::size_t bufferSize) {
  LoadLeadByteSet(codePage);
  test::MemoryFileSystem fs;
  fs.files["/a"] = std::string(file);
  LineFile source(fs, bufferSize);
  OpenForReading(source, "/a");
  CheckIoResult();
  std::string out, last;
  bool anyLine = false;
  for (;;) {
    const bool atEnd = AtEndOfText(source);
    CheckIoResult();
    if (atEnd) break;
    last = NormaliseLineBreaks(ReadLine(source));
    CheckIoResult();
    out += last + "\r\n";
    anyLine = true;
  }
  CloseLineFile(source);
  CheckIoResult();
  // A line holds no CR, so a CR LF at its end is a converted LF; the mend
  // drops the line end after it, unless the text ended with a line end of
  // its own.
  const std::string_view text = file.substr(0, file.find('\x1A'));
  const bool endedByLineEnd = !text.empty() && (text.back() == '\r' || text.ends_with("\r\n"));
  if (anyLine && !endedByLineEnd && last.ends_with("\r\n")) out.resize(out.size() - 2);
  return out;
}

}  // namespace lorvex::fuzz
