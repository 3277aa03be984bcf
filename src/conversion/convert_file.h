// Rewrites one file in place so that every line ends with CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/line_file.h"
#include "conversion/system_calls.h"

namespace lorvex {

// The things a conversion tells the user without failing.
enum class ConversionMessage {
  SourceNotDeleted,    // the converted text waits in the temporary file
  TempNotRenamed,      // the source is gone; the converted text is in the temporary file
  DataAfterEndOfText,  // a SUB is followed by other bytes; the file was left as it is
  BinaryFile,          // a NUL byte and not UTF-16: the file was left as it is
};

// Supplied by the caller: the window program shows the message in its plain
// message window, the command line prints it, tests record it.
class ConversionMessages {
 public:
  virtual ~ConversionMessages() = default;
  virtual void ShowPlainMessage(ConversionMessage message) = 0;
};

struct ConvertSettings {
  std::size_t bufferSize = kDefaultLineFileBuffer;
};

inline constexpr const char* kTempFileName = "newfile.txt";

// Returns when the file was converted, skipped (no such file, or a folder) or
// after a message; raises EInOutError when a file operation of the copy
// fails, leaving the source untouched and no temporary file behind.
void ConvertFile(const std::string& path, SystemCalls& fs, ConversionMessages& messages,
                 const ConvertSettings& settings = {});

// True for a regular file (a link followed), not for a folder or a device.
bool IsPlainFileThere(const std::string& path, SystemCalls& fs);

// The path up to and including its last separator, or empty. A '\\' or ':'
// that is the second half of a two-byte character does not count.
std::string DirectoryPart(std::string_view path, PathSeparatorBytes separators);

}  // namespace lorvex
