// Faults that the fuzz targets found in code that others own, each as the
// smallest case that shows it. They are DISABLED so that the suite stays
// green; the owner enables a test with the mend, and the fuzz target then
// stops tolerating the case (look for "KNOWN FAULT" in fuzz/).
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

class NullSink final : public ByteSink {
 public:
  void Begin(std::uint64_t) override {}
  void Write(const char*, std::size_t) override {}
  void Discard() override {}
};

// Fails: InspectStream and ConvertStream with --force report "shift-jis".
// The first block is valid UTF-8 with "。" LF (E3 80 82 0A), whose LF the
// code page takes as a trail byte; a later block is not UTF-8 (FF), so the
// pass starts again with the kind set to the code page; a NUL in a still
// later block then leaves that kind standing for a binary file.
TEST(EngineFindings, DISABLED_BinaryAfterALateRestartIsReportedAsBinary) {
  const std::string file = "\xE3\x80\x82\n" + std::string(20, 'a') + "\xFF" + std::string(40, 'a') +
                           std::string(1, '\0');
  ConvertOptions options;
  options.codePageLeads = LeadBytesFrom(*CodePageByName("932"));
  options.blockSize = 16;
  StringSource inspected(file);
  EXPECT_EQ(TextKindName(InspectStream(inspected, options).kind), std::string("binary"));
  options.force = true;
  StringSource forced(file);
  NullSink sink;
  EXPECT_EQ(TextKindName(ConvertStream(forced, sink, options).kind), std::string("binary"));
}

// Fails: ASCII text is converted with no lead bytes, while the rule says that
// only UTF-8 with a byte of 0x80 or more drops the code page's lead bytes.
// No real code page has ASCII lead bytes, so only a made-up set shows it:
// with 'o', ' ' and 'e' as lead bytes, "o tete" LF reads as the characters
// "o ", "t", "et", "e" LF, and that LF is no line break.
TEST(EngineFindings, DISABLED_AsciiTextKeepsTheCodePagesLeadBytes) {
  CodePageInfo info{true, {'o', 'o', ' ', ' ', 'e', 'e'}};
  ConvertOptions options;
  options.codePageLeads = LeadBytesFrom(info);
  StringSource source("o tete\n");
  const TextReport report = InspectStream(source, options);
  EXPECT_EQ(report.breaks.lf, 0u);
  EXPECT_FALSE(report.endsWithBreak);
}

}  // namespace
}  // namespace lorvex
