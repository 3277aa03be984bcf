// Faults that fuzzing found in code that others own, each as the smallest
// case that shows it. They are DISABLED so that the suite stays green; the
// owner enables a test with the mend, and the fuzz targets then stop
// tolerating the case (look for "KNOWN FAULT" in fuzz/).
#include <gtest/gtest.h>

#include <string>

#include "conversion/stream_conversion.h"

namespace lorvex {
namespace {

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = bytes_.copy(buffer, size, at_);
    at_ += n;
    return n;
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Fails: an odd number of bytes after a UTF-16 byte-order mark is binary, and
// ConvertStream says so, but InspectStream without --force runs the second,
// forced pass and answers Converted. So `--check` lists a file that a
// conversion leaves alone, and the window program's first look lets the file
// through to a temporary file (or, with data after a SUB, shows the message
// for that instead of the one for binary files).
TEST(EngineFindings, DISABLED_OddLengthUtf16IsBinaryToAnInspectionToo) {
  const std::string file =
      "\xFE\xFF"
      "a\r\nb\nc\r||d\n\re\r\r\nf";  // 19 bytes
  StringSource source(file);
  const TextReport report = InspectStream(source, ConvertOptions{});
  EXPECT_EQ(report.outcome, ConversionOutcome::Binary);
  EXPECT_EQ(report.kind, TextKind::Binary);
}

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string input) : input_(std::move(input)) {}
  void Begin(std::uint64_t prefix) override { out = input_.substr(0, prefix); }
  void Write(const char* data, std::size_t size) override { out.append(data, size); }
  void Discard() override { out.clear(); }
  std::string out;

 private:
  std::string input_;
};

// Fails: told that a text is ASCII (as the window program's conversion is,
// by its first look), the engine drops the code page's lead bytes, while
// guessing it keeps them. Only a made-up set with ASCII lead bytes shows it:
// with 'o', ' ' and 'e' as lead bytes, "o tete" LF ends in a two-byte
// character "e" LF, and the guess gives "o tete" LF CR LF.
TEST(EngineFindings, DISABLED_AsciiToldOrGuessedKeepsTheLeadBytes) {
  ConvertOptions options;
  options.codePageLeads = LeadBytesFrom(CodePageInfo{true, {'o', 'o', ' ', ' ', 'e', 'e'}});
  const std::string file = "o tete\n";
  StringSource guessed(file);
  StringSink guessedOut(file);
  EXPECT_EQ(ConvertStream(guessed, guessedOut, options).kind, TextKind::Ascii);
  EXPECT_EQ(guessedOut.out, "o tete\n\r\n");
  options.kind = TextKind::Ascii;
  StringSource told(file);
  StringSink toldOut(file);
  ConvertStream(told, toldOut, options);
  EXPECT_EQ(toldOut.out, "o tete\n\r\n");
}

}  // namespace
}  // namespace lorvex
