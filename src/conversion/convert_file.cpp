#include "conversion/convert_file.h"

#include <algorithm>
#include <optional>

#include "conversion/dbcs.h"
#include "conversion/stream_conversion.h"

namespace lorvex {
namespace {

// How much of the file the conversion holds at a time, and how much the
// first look at the file reads at a time.
constexpr std::size_t kConversionBlock = 64 * 1024;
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

// The line file seen as a stream of bytes by the block-at-a-time conversion;
// a failed read raises, as after every line-file operation.
class LineFileSource final : public ByteSource {
 public:
  LineFileSource(LineFile& file, const std::string& path) : file_(file), path_(path) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = ReadBytes(file_, buffer, size);
    CheckIoResult();
    return n;
  }
  void Rewind() override {
    CloseLineFile(file_);
    CheckIoResult();
    OpenForReading(file_, path_);
    CheckIoResult();
  }

 private:
  LineFile& file_;
  const std::string& path_;
};

// Every converted byte goes through the temporary file's buffer, so the
// writes are those of whole lines written one after another.
class LineFileSink final : public ByteSink {
 public:
  explicit LineFileSink(LineFile& file) : file_(file) {}
  void Begin(std::uint64_t) override {}
  void Write(const char* data, std::size_t size) override {
    WriteBytes(file_, std::string_view(data, size));
    CheckIoResult();
  }
  void Discard() override { discarded_ = true; }
  bool Discarded() const noexcept { return discarded_; }

 private:
  LineFile& file_;
  bool discarded_ = false;
};

ConvertOptions OptionsFor(std::optional<TextKind> kind) {
  ConvertOptions options;
  options.codePageLeads = CurrentLeadBytes();
  options.keepLfAfterLeadByte = true;  // the window program's own rule
  options.kind = kind;
  options.deferOutput = false;  // the window program always writes the file anew
  options.blockSize = kConversionBlock;
  return options;
}

// The message for a file that is left as it is, if any.
std::optional<ConversionMessage> LeftAlone(ConversionOutcome outcome) {
  switch (outcome) {
    case ConversionOutcome::Binary:
      return ConversionMessage::BinaryFile;
    case ConversionOutcome::DataAfterEndOfText:
      return ConversionMessage::DataAfterEndOfText;
    case ConversionOutcome::Converted:
    case ConversionOutcome::Unchanged:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool IsPlainFileThere(const std::string& path, SystemCalls& fs) {
  DirectoryEntry entry;
  if (fs.FindEntry(path, entry) != os_error::kNone) return false;
  return entry.IsRegularFile();
}

std::string DirectoryPart(std::string_view path, PathSeparatorBytes separators) {
  const std::size_t checked =
      LastSingleByteOf(DoubleByteSystem(), CurrentLeadBytes(), path, separators.dbcsAware);
  const std::size_t plain = path.find_last_of(separators.plain);
  const std::size_t cut = plain == std::string_view::npos ? checked : std::max(checked, plain + 1);
  return std::string(path.substr(0, cut));
}

void ConvertFile(const std::string& path, SystemCalls& fs, ConversionMessages& messages,
                 const ConvertSettings& settings) {
  if (!IsPlainFileThere(path, fs)) return;

  LineFile source(fs, settings.bufferSize);
  LineFile temp(fs, settings.bufferSize);
  TempFileGuard guard(fs, source, temp);

  // A first look decides how the text is read, and whether it is text at all,
  // before anything is created.
  TextReport look;
  {
    LineFile probe(fs, kConversionBlock);
    OpenForReading(probe, path);
    CheckIoResult();
    // A device or a pipe under a file's name is passed over like a missing file.
    if (!IsDiskFile(probe)) return;
    LineFileSource probeSource(probe, path);
    look = InspectStream(probeSource, OptionsFor(std::nullopt));
    CloseLineFile(probe);
    CheckIoResult();
  }
  if (const auto message = LeftAlone(look.outcome)) {
    messages.ShowPlainMessage(*message);
    return;
  }

  OpenForReading(source, path);
  CheckIoResult();
  if (!IsDiskFile(source)) return;

  const std::string tempPath = CreateTempFile(temp, DirectoryPart(path, fs.PathSeparators()), fs);
  guard.Created(tempPath);

  LineFileSource sourceBytes(source, path);
  LineFileSink tempBytes(temp);
  const TextReport done = ConvertStream(sourceBytes, tempBytes, OptionsFor(look.kind));
  // The file changed since the first look.
  if (const auto message = LeftAlone(done.outcome)) {
    guard.Discard();
    messages.ShowPlainMessage(*message);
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
