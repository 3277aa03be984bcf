/*
 * Checks how the bytes of double-byte text are sorted into lead, trail and single bytes, and how
 * text is recognised as Shift-JIS. The ranges of a code page become a LeadByteSet, which
 * ByteKindAt takes as an argument or finds in the process-wide set that LoadLeadByteSet fills.
 * ShiftJisCheck is given text in pieces through Feed and must get Finish before its answers are
 * read; a plain reader written here serves as its yardstick on random texts. The process-wide set
 * outlives a test, so the test that loads it ends with "none" loaded.
 */
#include "conversion/dbcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace lorvex {
namespace {

// The numbers are pairs of first and last lead byte, both included: 0x81 to 0x9F and 0xE0 to 0xFC.
constexpr CodePageInfo kJapanese{true, {0x81, 0x9F, 0xE0, 0xFC}};
constexpr LeadByteSet kJapaneseLeads = LeadBytesFrom(kJapanese);

TEST(LeadBytesFromTest, JapaneseRangesHoldExactlyTheShiftJisLeadBytes) {
  // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and the loop
  // would not end.
  for (unsigned b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(kJapaneseLeads.Contains(static_cast<std::uint8_t>(b)), lead) << std::hex << b;
  }
}

TEST(ShiftJisTest, LeadBytesAreThoseOfCodePage932) {
  EXPECT_TRUE(LeadBytesFrom(kShiftJisCodePage) == kJapaneseLeads);
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(IsShiftJisLead(static_cast<std::uint8_t>(b)),
              kJapaneseLeads.Contains(static_cast<std::uint8_t>(b)))
        << std::hex << b;
  }
}

// Whole texts, and the same texts fed a byte at a time, so that a character
// is cut between the pieces.
TEST(ShiftJisTest, TellsValidShiftJisText) {
  struct Case {
    const char* what;
    std::string_view text;
    bool valid;
    // Plain ASCII and half-width katakana are valid but give no evidence of Shift-JIS, so both
    // answers are tested separately.
    bool shiftJisText;  // valid, with a two-byte character
  };
  const Case cases[] = {
      {"empty", "", true, false},
      {"ASCII", "abc\r\n", true, false},
      {"日本 (93 FA 96 7B)", "\x93\xFA\x96\x7B\r\n", true, true},
      {"表 (95 5C): a trail byte in the ASCII range", "\x95\x5C", true, true},
      {"ｱ (B1): half-width katakana only", "\xB1\r\n", true, false},
      {"trail 0x7F", "\x93\x7F", false, false},
      {"trail 0xFD", "\x93\xFD", false, false},
      {"trail LF", "\x82\n", false, false},
      {"trail CR", "\x82\r", false, false},
      {"lead byte at the end", "\x93\xFA\x93", false, false},
      {"0x80 alone", "\x80", false, false},
      {"0xA0 alone", "\xA0", false, false},
      {"0xFD alone", "\xFD", false, false},
      {"漢字 in EUC-JP (B4 C1 BB FA 0A)", "\xB4\xC1\xBB\xFA\n", false, false},
      {"café in Latin-1", "caf\xE9\n", false, false},
      {"日 after 40 ASCII bytes", "0123456789012345678901234567890123456789\x93\xFA", true, true},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.text.data());
    ShiftJisCheck whole;
    whole.Feed(bytes, c.text.size());
    // A lead byte at the end of a piece may still get its trail byte from the next one. Only
    // Finish can settle that "\x93\xFA\x93" stops in the middle of a character.
    whole.Finish();
    EXPECT_EQ(whole.Valid(), c.valid) << c.what;
    EXPECT_EQ(whole.IsShiftJisText(), c.shiftJisText) << c.what;
    ShiftJisCheck pieces;
    for (std::size_t i = 0; i < c.text.size(); ++i) pieces.Feed(bytes + i, 1);
    // An empty piece just before Finish must change nothing, even while a lead byte is waiting for
    // its trail.
    pieces.Feed(bytes, 0);
    pieces.Finish();
    EXPECT_EQ(pieces.Valid(), c.valid) << c.what << " in pieces";
    EXPECT_EQ(pieces.IsShiftJisText(), c.shiftJisText) << c.what << " in pieces";
  }
}

// Shift-JIS read a character at a time, for comparison only: valid, and
// holding a two-byte character.
std::pair<bool, bool> PlainShiftJis(const std::string& s) {
  bool twoByte = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // ASCII and the half-width katakana 0xA1 to 0xDF are whole characters in one byte.
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    // What remains must be a lead byte with a byte after it. This refuses 0x80, 0xA0 and 0xFD to
    // 0xFF, and makes the read of the next byte below stay inside the text.
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 == s.size()) {
      return {false, false};
    }
    const auto t = static_cast<unsigned char>(s[++i]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return {false, false};
    twoByte = true;
  }
  return {true, twoByte};
}

// Long runs of lead bytes across the 64-byte steps and the pieces, on texts
// made of the bytes that matter.
TEST(ShiftJisTest, AgreesWithAPlainReadingInAnyPieces) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(932);
  const unsigned char alphabet[] = {'a',  '\n', 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x9F,
                                    0xA0, 0xA1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF, 0x93, 0xFA};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 300;
    // Mostly lead bytes and valid trail bytes, so that valid texts are common.
    const std::size_t letters = round % 4 == 0 ? sizeof alphabet : 0;
    // Every fourth round draws from the whole alphabet and mostly gives invalid text. In the
    // others, seven bytes in eight are 0x93 or 0x93 + 0x67 = 0xFA, the rest 'a'. Both high values
    // are lead bytes and all three are valid trails, so such a text is invalid only when its last
    // lead byte has no partner.
    for (std::size_t i = 0; i < length; ++i) {
      text += static_cast<char>(letters ? alphabet[random() % letters]
                                        : (random() % 8 ? 0x93 + random() % 2 * 0x67 : 'a'));
    }
    const auto expected = PlainShiftJis(text);
    ShiftJisCheck check;
    for (std::size_t at = 0; at < text.size();) {
      // Pieces are 1 to 150 bytes long, the last one cut to what is left, so the cuts fall inside
      // characters as well as on both sides of the 64-byte steps.
      const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + random() % 150);
      check.Feed(reinterpret_cast<const unsigned char*>(text.data() + at), n);
      at += n;
    }
    check.Finish();
    ASSERT_EQ(check.Valid(), expected.first) << testing::PrintToString(text);
    ASSERT_EQ(check.IsShiftJisText(), expected.first && expected.second)
        << testing::PrintToString(text);
  }
}

TEST(LeadBytesFromTest, RangeRules) {
  struct Case {
    const char* what;
    CodePageInfo info;
    // Bytes the resulting set must hold, and bytes it must not hold.
    std::vector<std::uint8_t> in, out;
  };
  const Case cases[] = {
      {"no DBCS: ranges are ignored", {false, {0x81, 0x9F}}, {}, {0x81, 0x9F}},
      {"a zero pair ends the list", {true, {0x81, 0x81, 0, 0, 0xE0, 0xE0}}, {0x81}, {0xE0}},
      {"last below first adds nothing",
       {true, {0x90, 0x80, 0xA0, 0xA1}},
       {0xA0, 0xA1},
       {0x80, 0x90}},
      {"sixth pair counts",
       {true, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0xFE, 0xFF}},
       {0xFE, 0xFF},
       {0xFD}},
  };
  for (const Case& c : cases) {
    const LeadByteSet set = LeadBytesFrom(c.info);
    // The cast prints the byte as a number; a std::uint8_t would be streamed as a character.
    for (auto b : c.in) EXPECT_TRUE(set.Contains(b)) << c.what << " " << int(b);
    for (auto b : c.out) EXPECT_FALSE(set.Contains(b)) << c.what << " " << int(b);
  }
}

// The index counts from 1: index 2 of "\x95\x5c" is the 0x5C. The kind of a byte depends on the
// bytes before it. In "\x81\x81\x5c" the two lead values pair up and leave 0x5C single, while in
// "\x95\x5c" it is a trail.
TEST(ByteKindAtTest, Cases) {
  struct Case {
    std::string_view text;
    std::size_t index;
    ByteKind kind;
  };
  const Case cases[] = {
      {"\x95\x5c", 2, ByteKind::Trail},       // 表: 0x5C is its second half
      {"ab\x95\x5c", 4, ByteKind::Trail},     // after single bytes
      {"\x81\x81\x5c", 3, ByteKind::Single},  // even run of leads: 0x5C stands alone
      {"\x81\x81\x81", 3, ByteKind::Lead},    // two leads make one character
      {"\x81\x81\x81", 2, ByteKind::Trail},
      {"\x81\x81\x81", 1, ByteKind::Lead},
      {"a\x82", 2, ByteKind::Lead},                          // final lead byte
      {std::string_view("\x82\0", 2), 2, ByteKind::Single},  // NUL is never a trail
      {"a\\", 2, ByteKind::Single},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteKindAt(true, kJapaneseLeads, c.text, c.index), c.kind)
        << "index " << c.index << " of " << ::testing::PrintToString(std::string(c.text));
  }
}

// The flag wins over the set: 0x95 is in kJapaneseLeads and still counts as single here.
TEST(ByteKindAtTest, WithoutDoubleByteSystemEveryByteIsSingle) {
  EXPECT_EQ(ByteKindAt(false, kJapaneseLeads, "\x95\x5c", 2), ByteKind::Single);
  EXPECT_EQ(ByteKindAt(false, kJapaneseLeads, "\x95\x5c", 1), ByteKind::Single);
}

TEST(LoadLeadByteSetTest, FillsTheProcessWideSet) {
  LoadLeadByteSet(kJapanese);
  EXPECT_TRUE(DoubleByteSystem());
  EXPECT_TRUE(IsLeadByte(0x95));
  EXPECT_EQ(ByteKindAt("\x95\x5c", 2), ByteKind::Trail);
  // Loading replaces the earlier set instead of adding to it, so 0x95 is no longer a lead byte. It
  // also leaves the process without lead bytes for the tests that follow.
  LoadLeadByteSet(*CodePageByName("none"));
  EXPECT_FALSE(DoubleByteSystem());
  EXPECT_FALSE(IsLeadByte(0x95));
  EXPECT_EQ(ByteKindAt("\x95\x5c", 2), ByteKind::Single);
}

TEST(CodePageByNameTest, KnowsOnly932AndNone) {
  const auto japanese = CodePageByName("932");
  // An ASSERT, because the lines below dereference the result, which is empty for an unknown name.
  ASSERT_TRUE(japanese);
  EXPECT_TRUE(japanese->doubleByteSystem);
  EXPECT_TRUE(LeadBytesFrom(*japanese).Contains(0xFC));
  EXPECT_FALSE(LeadBytesFrom(*japanese).Contains(0xA0));  // narrow katakana are single
  EXPECT_FALSE(CodePageByName("936"));
  EXPECT_FALSE(CodePageByName(""));
}

}  // namespace
}  // namespace lorvex
