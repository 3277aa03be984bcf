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

}  // namespace
}  // namespace lorvex
