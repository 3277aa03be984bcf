#include "conversion/convert_file.h"

#include "conversion/dbcs.h"
#include "conversion/line_breaks.h"

namespace lorvex {
namespace {

// How much of one line is held in memory at a time while streaming it.
constexpr std::size_t kStreamPiece = 64 * 1024;
// Enough for any folder a person keeps; past it, something else is wrong.
constexpr int kMaxTempNameTries = 10000;

constexpr unsigned kPauseBeforeReplaceMs = 20;

std::string TempNameCandidate(const std::string& directory, int attempt) {
  if (attempt == 0) return directory + kTempFileName;
  return directory + "newfile" + std::to_string(attempt) + ".txt";
}

// Until the copy is complete, a failure must leave the source as it was and
// no temporary file of ours behind.
class TempFileGuard {
 public:
  TempFileGuard(SystemCalls& fs, LineFile& source, LineFile& temp) noexcept
      : fs_(fs), source_(source), temp_(temp) {}
  ~TempFileGuard() noexcept { Discard(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

  void Created(const std::string& path) {
    path_ = path;
    armed_ = true;
  }
  void Keep() noexcept { armed_ = false; }
  void Discard() noexcept {
    source_.Abandon();
    temp_.Abandon();
    if (armed_) fs_.Delete(path_);
    armed_ = false;
  }

 private:
  SystemCalls& fs_;
  LineFile& source_;
  LineFile& temp_;
  std::string path_;
  bool armed_ = false;
};

// Creates the temporary file under the first name that no entry has, so that
// no file of the user's is ever emptied, the chosen file included.
std::string CreateTempFile(LineFile& temp, const std::string& directory, SystemCalls& fs) {
  for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
    const std::string candidate = TempNameCandidate(directory, attempt);
    DirectoryEntry entry;
    if (fs.FindEntry(candidate, entry) == os_error::kNone) continue;
    OpenForWriting(temp, candidate, OpenIntent::CreateNew);
    const std::uint32_t code = IoErrorCode();
    if (code == os_error::kFileExists || code == os_error::kAlreadyExists) {
      IoErrorCode() = 0;  // created by someone else meanwhile: take the next name
      continue;
    }
    // Created, then refused as no file to write to: it is ours to remove.
    if (code == io_error::kNotOpenForOutput) fs.Delete(candidate);
    CheckIoResult();
    return candidate;
  }
  IoErrorCode() = os_error::kFileExists;
  CheckIoResult();
  return {};
}

// Copies the text line by line, each line's breaks normalised and a CR LF
// after it, without ever holding a whole line: a file with no CR is one line.
void CopyLines(LineFile& source, LineFile& temp) {
  LineBreakNormaliser normaliser(CurrentLeadBytes());
  const auto write = [&](const char* data, std::size_t size) {
    WriteBytes(temp, std::string_view(data, size));
    CheckIoResult();
  };
  std::string piece;
  piece.reserve(kStreamPiece);
  for (;;) {
    const bool atEnd = AtEndOfText(source);
    CheckIoResult();
    if (atEnd) return;
    normaliser.Reset();
    bool more = true;
    while (more) {
      piece.clear();
      more = ReadLinePiece(source, piece, kStreamPiece);
      normaliser.Feed(piece, write);
    }
    const bool endedByCr = SkipLineEnd(source);
    CheckIoResult();
    // A last line that ends in a converted LF already ends with CR LF; one
    // more would add an empty line to every Unix file.
    if (endedByCr || !normaliser.EndsWithConvertedLf()) write("\r\n", 2);
  }
}

}  // namespace

bool IsPlainFileThere(const std::string& path, SystemCalls& fs) {
  DirectoryEntry entry;
  if (fs.FindEntry(path, entry) != os_error::kNone) return false;
  return !entry.IsDirectory();
}

std::string DirectoryPart(std::string_view path, std::string_view separators) {
  return std::string(
      path.substr(0, LastSingleByteOf(DoubleByteSystem(), CurrentLeadBytes(), path, separators)));
}

void ConvertFile(const std::string& path, SystemCalls& fs, ConversionMessages& messages,
                 const ConvertSettings& settings) {
  if (!IsPlainFileThere(path, fs)) return;

  LineFile source(fs, settings.bufferSize);
  LineFile temp(fs, settings.bufferSize);
  TempFileGuard guard(fs, source, temp);

  OpenForReading(source, path);
  CheckIoResult();

  const std::string tempPath = CreateTempFile(temp, DirectoryPart(path, fs.PathSeparators()), fs);
  guard.Created(tempPath);

  CopyLines(source, temp);

  // Replacing the source would drop whatever follows the end mark.
  const bool clean = OnlyEndMarksRemain(source);
  CheckIoResult();
  if (!clean) {
    guard.Discard();
    messages.ShowPlainMessage(ConversionMessage::DataAfterEndOfText);
    return;
  }

  CloseLineFile(source);
  CheckIoResult();
  temp.SetDurableClose(true);  // on the disk before the source goes
  CloseLineFile(temp);
  CheckIoResult();
  guard.Keep();

  fs.Pause(kPauseBeforeReplaceMs);

  if (fs.Delete(path) != os_error::kNone) {
    messages.ShowPlainMessage(ConversionMessage::SourceNotDeleted);
    return;
  }
  if (fs.Rename(tempPath, path) != os_error::kNone) {
    messages.ShowPlainMessage(ConversionMessage::TempNotRenamed);
  }
}

}  // namespace lorvex
