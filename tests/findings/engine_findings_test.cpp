// Faults that fuzzing found, each kept as the smallest case that showed it.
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

// An odd number of bytes after a UTF-16 byte-order mark is binary to an
// inspection as to a conversion; an inspection once ran the forced pass and
// answered Converted, so `--check` listed a file that a conversion leaves
// alone, and the window program's first look let it through.
TEST(EngineFindings, OddLengthUtf16IsBinaryToAnInspectionToo) {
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
