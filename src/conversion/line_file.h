// A text file read or written as lines through a small buffer.
//
// Reading: CR ends a line (a CR LF pair is one line end; a lone LF is an
// ordinary byte), SUB (0x1A) ends the text and is never consumed, and the
// physical end of the file acts as a SUB. Writing: every line is followed by
// CR LF, and the buffer goes out whole each time it fills.
//
// No operation raises. Each leaves a code in the thread's IoErrorCode(), and
// the caller runs CheckIoResult() after every single operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/io_error.h"
#include "conversion/system_calls.h"

namespace lorvex {

inline constexpr std::size_t kDefaultLineFileBuffer = 128;
inline constexpr char kSub = '\x1A';

// The line file's own codes, beside the system's.
namespace io_error {
inline constexpr OsError kFileNotOpen = 103;
inline constexpr OsError kNotOpenForInput = 104;
inline constexpr OsError kNotOpenForOutput = 105;
}  // namespace io_error

enum class LineFileMode { Closed, Input, Output };

class LineFile {
 public:
  explicit LineFile(SystemCalls& fs, std::size_t bufferSize = kDefaultLineFileBuffer);
  ~LineFile() noexcept;  // closes a handle still open, writing nothing
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  LineFileMode Mode() const noexcept { return mode_; }
  std::size_t BufferSize() const noexcept { return size_; }

  // Makes CloseLineFile force the data to the disk before the handle closes.
  void SetDurableClose(bool durable) noexcept { durableClose_ = durable; }

  // Closes the handle without writing what waits in the buffer; for giving up
  // a file after a failure.
  void Abandon() noexcept;

 private:
  enum class Refill { Failed, Bytes, EndOfFile };

  friend void OpenLineFile(LineFile&, const std::string&, LineFileMode, OpenIntent);
  friend Refill RefillBuffer(LineFile&);
  friend bool TakeBufferedBytes(LineFile&);
  friend char TakeByte(LineFile&);
  friend bool AtEndOfText(LineFile&);
  friend bool ReadLinePiece(LineFile&, std::string&, std::size_t);
  friend bool SkipLineEnd(LineFile&);
  friend std::size_t ReadBytes(LineFile&, char*, std::size_t);
  friend bool IsDiskFile(LineFile&);
  friend void WriteBytes(LineFile&, std::string_view);
  friend void CloseLineFile(LineFile&);

  SystemCalls* fs_;
  LineFileMode mode_ = LineFileMode::Closed;
  FileHandle handle_ = kNoFileHandle;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;  // Input: next byte to take. Output: bytes waiting.
  std::size_t end_ = 0;       // Input: valid bytes in the buffer.
  bool durableClose_ = false;
};

// The pending code of this thread; 0 when none is pending. The last failure
// wins. Only CheckIoResult clears it.
std::uint32_t& IoErrorCode() noexcept;

// Raises the pending code as EInOutError and clears it; does nothing when no
// code is pending.
void CheckIoResult();

void OpenForReading(LineFile& file, const std::string& path);
// CreateAlways empties an existing file; CreateNew never touches one.
void OpenForWriting(LineFile& file, const std::string& path,
                    OpenIntent intent = OpenIntent::CreateAlways);

bool AtEndOfText(LineFile& file);
std::string ReadLine(LineFile& file);
void WriteLine(LineFile& file, std::string_view text);
void CloseLineFile(LineFile& file);

// The pieces ReadLine is made of, for callers that stream a line instead of
// holding it whole.
//
// Appends up to `limit` bytes of the current line to `out`, stopping before a
// CR or a SUB. True when it stopped at the limit, so the line may go on.
bool ReadLinePiece(LineFile& file, std::string& out, std::size_t limit);
// Consumes the line end: a CR, with the LF right after it. True when a CR
// ended the line, false when the text ended there.
bool SkipLineEnd(LineFile& file);
// Appends bytes to the output without a line end.
void WriteBytes(LineFile& file, std::string_view bytes);

// The file's bytes as they are, SUB and line ends included, through the same
// buffer, for a conversion that works on blocks instead of lines: up to
// `size` bytes; 0 at the end of the file, or after a failure, which leaves a
// code pending.
std::size_t ReadBytes(LineFile& file, char* out, std::size_t size);
// Whether the open file is a file on a disk, and not a device or a pipe.
bool IsDiskFile(LineFile& file);

}  // namespace lorvex
