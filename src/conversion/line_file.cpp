#include "conversion/line_file.h"

#include <algorithm>
#include <cstring>

namespace lorvex {
namespace {

thread_local std::uint32_t tIoErrorCode = 0;

// The longest run ReadLine collects at a time; lines of any length are
// returned whole all the same.
constexpr std::size_t kReadLineChunk = 255;

void Fail(OsError code) noexcept { tIoErrorCode = code; }

// The system may accept fewer bytes than asked without calling it an error;
// those bytes would be lost, so such a write counts as a full disk.
OsError WriteWhole(SystemCalls& fs, FileHandle handle, const char* data, std::size_t size) {
  std::size_t written = 0;
  const OsError error = fs.Write(handle, data, size, written);
  if (error != os_error::kNone) return error;
  return written == size ? os_error::kNone : os_error::kDiskFull;
}

}  // namespace

LineFile::LineFile(SystemCalls& fs, std::size_t bufferSize)
    : fs_(&fs), size_(std::max<std::size_t>(bufferSize, 1)), buffer_(new char[size_]) {}

LineFile::~LineFile() noexcept { Abandon(); }

void LineFile::Abandon() noexcept {
  if (mode_ == LineFileMode::Closed) return;
  mode_ = LineFileMode::Closed;
  position_ = end_ = 0;
  fs_->Close(handle_);
  handle_ = kNoFileHandle;
}

std::uint32_t& IoErrorCode() noexcept { return tIoErrorCode; }

void CheckIoResult() {
  const std::uint32_t code = tIoErrorCode;
  if (code == 0) return;
  tIoErrorCode = 0;
  throw EInOutError(code, IoErrorText(code));
}

void OpenLineFile(LineFile& file, const std::string& path, LineFileMode mode, OpenIntent intent) {
  file.Abandon();  // a file is opened afresh, never twice
  file.mode_ = mode;
  file.position_ = file.end_ = 0;
  FileHandle handle = kNoFileHandle;
  OsError error = file.fs_->Open(path, intent, handle);
  if (error == os_error::kNone && mode == LineFileMode::Output &&
      file.fs_->TypeOf(handle) == FileType::Unknown) {
    file.fs_->Close(handle);
    error = io_error::kNotOpenForOutput;
  }
  if (error != os_error::kNone) {
    file.mode_ = LineFileMode::Closed;
    Fail(error);
    return;
  }
  file.handle_ = handle;
}

void OpenForReading(LineFile& file, const std::string& path) {
  OpenLineFile(file, path, LineFileMode::Input, OpenIntent::Read);
}

void OpenForWriting(LineFile& file, const std::string& path, OpenIntent intent) {
  OpenLineFile(file, path, LineFileMode::Output,
               intent == OpenIntent::Read ? OpenIntent::CreateAlways : intent);
}

// One read of the system into the empty buffer; a code is pending when it
// failed. The end of the file leaves a SUB in the buffer, so every later look
// sees the end again without asking the system.
LineFile::Refill RefillBuffer(LineFile& file) {
  using Refill = LineFile::Refill;
  file.position_ = file.end_ = 0;
  std::size_t got = 0;
  OsError error = file.fs_->Read(file.handle_, file.buffer_.get(), file.size_, got);
  if (error == os_error::kBrokenPipe) {
    error = os_error::kNone;
    got = 0;
  }
  if (error != os_error::kNone) {
    Fail(error);
    return Refill::Failed;
  }
  if (got == 0) {
    file.buffer_[0] = kSub;
    file.end_ = 1;
    return Refill::EndOfFile;
  }
  file.end_ = got;
  return Refill::Bytes;
}

// Makes sure a byte is there to look at. False when none is: the mode is
// wrong or the read failed (a code is pending then).
bool TakeBufferedBytes(LineFile& file) {
  if (file.mode_ != LineFileMode::Input) {
    Fail(io_error::kNotOpenForInput);
    return false;
  }
  return file.position_ < file.end_ || RefillBuffer(file) != LineFile::Refill::Failed;
}

// Takes the next byte; SUB is never consumed, and a failure reads as SUB.
char TakeByte(LineFile& file) {
  if (!TakeBufferedBytes(file)) return kSub;
  const char byte = file.buffer_[file.position_];
  if (byte != kSub) ++file.position_;
  return byte;
}

bool AtEndOfText(LineFile& file) {
  if (file.mode_ == LineFileMode::Input && file.position_ < file.end_) {
    return file.buffer_[file.position_] == kSub;
  }
  if (TakeByte(file) == kSub) return true;
  --file.position_;
  return false;
}

bool ReadLinePiece(LineFile& file, std::string& out, std::size_t limit) {
  std::size_t taken = 0;
  while (taken < limit) {
    if (!TakeBufferedBytes(file)) return false;
    const char* const start = file.buffer_.get() + file.position_;
    const std::size_t span = std::min(file.end_ - file.position_, limit - taken);
    std::size_t n = 0;
    while (n < span && start[n] != '\r' && start[n] != kSub) ++n;
    out.append(start, n);
    file.position_ += n;
    taken += n;
    if (n < span) return false;  // stopped at a CR or a SUB
  }
  return true;
}

bool SkipLineEnd(LineFile& file) {
  for (;;) {
    const char byte = TakeByte(file);
    if (byte == kSub) return false;
    if (byte == '\r') break;
  }
  const char next = TakeByte(file);
  if (next != '\n' && next != kSub) --file.position_;
  return true;
}

std::string ReadLine(LineFile& file) {
  std::string line;
  while (ReadLinePiece(file, line, kReadLineChunk)) {
  }
  SkipLineEnd(file);
  return line;
}

std::size_t ReadBytes(LineFile& file, char* out, std::size_t size) {
  if (file.mode_ != LineFileMode::Input) {
    Fail(io_error::kNotOpenForInput);
    return 0;
  }
  if (file.position_ >= file.end_ && RefillBuffer(file) != LineFile::Refill::Bytes) {
    file.position_ = file.end_ = 0;  // the end mark is for the line reader only
    return 0;
  }
  const std::size_t n = std::min(size, file.end_ - file.position_);
  std::memcpy(out, file.buffer_.get() + file.position_, n);
  file.position_ += n;
  return n;
}

bool IsDiskFile(LineFile& file) {
  return file.mode_ != LineFileMode::Closed && file.fs_->TypeOf(file.handle_) == FileType::Disk;
}

void WriteBytes(LineFile& file, std::string_view bytes) {
  if (file.mode_ != LineFileMode::Output) {
    Fail(file.mode_ == LineFileMode::Input ? io_error::kNotOpenForOutput : io_error::kFileNotOpen);
    return;
  }
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), file.size_ - file.position_);
    std::memcpy(file.buffer_.get() + file.position_, bytes.data(), n);
    file.position_ += n;
    bytes.remove_prefix(n);
    if (file.position_ == file.size_) {
      // The buffer is emptied before the write, so a failed write drops it.
      file.position_ = 0;
      const OsError error = WriteWhole(*file.fs_, file.handle_, file.buffer_.get(), file.size_);
      if (error != os_error::kNone) {
        Fail(error);
        return;
      }
    }
  }
}

void WriteLine(LineFile& file, std::string_view text) {
  WriteBytes(file, text);
  WriteBytes(file, "\r\n");
}

void CloseLineFile(LineFile& file) {
  switch (file.mode_) {
    case LineFileMode::Input:
      break;
    case LineFileMode::Output: {
      if (file.position_ > 0) {
        const std::size_t waiting = file.position_;
        file.position_ = 0;
        const OsError error = WriteWhole(*file.fs_, file.handle_, file.buffer_.get(), waiting);
        if (error != os_error::kNone) {
          Fail(error);
          return;  // still open: a later close writes nothing and closes
        }
      }
      if (file.durableClose_) {
        const OsError error = file.fs_->FlushToDisk(file.handle_);
        if (error != os_error::kNone) Fail(error);
      }
      break;
    }
    case LineFileMode::Closed:
      Fail(io_error::kFileNotOpen);
      return;
  }
  file.mode_ = LineFileMode::Closed;
  const FileHandle handle = file.handle_;
  file.handle_ = kNoFileHandle;
  const OsError error = file.fs_->Close(handle);
  if (error != os_error::kNone) Fail(error);
}

}  // namespace lorvex
