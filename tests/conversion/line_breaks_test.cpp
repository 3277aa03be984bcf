#include "conversion/line_breaks.h"

#include <gtest/gtest.h>

namespace lorvex {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in, out;
};

class NormaliseTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadLeadByteSet(*CodePageByName("932")); }
  void TearDown() override { LoadLeadByteSet(*CodePageByName("none")); }
};

const Case kJapaneseCases[] = {
    {"", ""},
    {"abc", "abc"},
    {"a\nb", "a\r\nb"},
    {"a\rb", "a\r\nb"},
    {"a\r\nb", "a\r\nb"},
    {"\n\r", "\r\n\r\n"},
    {"\r\r\n", "\r\n\r\n"},
    {"a\n", "a\r\n"},
    {"a\r", "a\r\n"},
    {"\x82\n", "\x82\n"},            // LF as the second half of a two-byte character
    {"\x82\xA0\n", "\x82\xA0\r\n"},  // character, then a real LF
    {"a\n\x82", "a\r\n\x82"},        // a final lead byte stays the last byte
    {"\x82\r", "\x82\r"},            // CR taken along by a lead byte
    {"\xA0\n", "\xA0\r\n"},          // narrow katakana are single bytes
    {"a\0\nb\0"s, "a\0\r\nb\0"s},    // NUL is carried and ends nothing
    {"\x95\x5c\n", "\x95\x5c\r\n"},  // 表 then LF
};

TEST_F(NormaliseTest, JapaneseLeadBytes) {
  for (const Case& c : kJapaneseCases) {
    EXPECT_EQ(NormaliseLineBreaks(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST_F(NormaliseTest, WithoutDoubleByteSystemEveryLfIsConverted) {
  LoadLeadByteSet(*CodePageByName("none"));
  EXPECT_EQ(NormaliseLineBreaks("\x82\n"), "\x82\r\n");
  EXPECT_EQ(NormaliseLineBreaks("\x82\r\x82\n"), "\x82\r\n\x82\r\n");
}

TEST_F(NormaliseTest, UnchangedTextIsReturnedWithoutACopy) {
  std::string text(1000, 'x');
  text += "\r\n\x82\n";
  const char* const storage = text.data();
  const std::string result = NormaliseLineBreaks(std::move(text));
  EXPECT_EQ(result.data(), storage);
}

// The streaming walk carries a CR or a lead byte across pieces: every way of
// cutting a text in two must give the whole text's result.
TEST_F(NormaliseTest, PiecesGiveTheSameResultAsTheWhole) {
  for (const Case& c : kJapaneseCases) {
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      LineBreakNormaliser walk(CurrentLeadBytes());
      std::string out;
      const auto emit = [&](const char* p, std::size_t n) { out.append(p, n); };
      walk.Feed(std::string_view(c.in).substr(0, cut), emit);
      walk.Feed(std::string_view(c.in).substr(cut), emit);
      EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.in) << " cut at " << cut;
    }
  }
}

TEST_F(NormaliseTest, EndsWithConvertedLf) {
  const std::pair<std::string, bool> cases[] = {
      {"a\n", true},   {"a", false},         {"a\r\n", false}, {"\x82\n", false},
      {"\n\r", false}, {"\x82\xA0\n", true}, {"", false},
  };
  for (const auto& [text, expected] : cases) {
    LineBreakNormaliser walk(CurrentLeadBytes());
    walk.Feed(text, [](const char*, std::size_t) {});
    EXPECT_EQ(walk.EndsWithConvertedLf(), expected) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace lorvex
