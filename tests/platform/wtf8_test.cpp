// Names between UTF-16 and WTF-8: every sequence of units comes back as it
// went, and bytes that no sequence of units writes are refused.
#include "platform/wtf8.h"

#include <gtest/gtest.h>

namespace lorvex {
namespace {

struct RoundTrip {
  const char* what;
  std::u16string units;
  std::string bytes;
};

class Wtf8RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Wtf8RoundTrip, UnitsAndBytesGiveEachOther) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(Wtf8FromUtf16(c.units), c.bytes);
  const auto back = Utf16FromWtf8(c.bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c.units);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Wtf8RoundTrip,
    testing::Values(RoundTrip{"ascii", u"a.txt", "a.txt"},
                    RoundTrip{"e acute", u"caf\u00e9.txt", "caf\xC3\xA9.txt"},  // é: C3 A9
                    RoundTrip{"hangul", u"\ud55c.txt", "\xED\x95\x9C.txt"},     // 한: ED 95 9C
                    // 😀 (U+1F600), a surrogate pair: F0 9F 98 80
                    RoundTrip{"emoji", u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt"},
                    // ソ (U+30BD), whose Shift-JIS trail byte is 0x5C
                    RoundTrip{"so", u"\u30bd\\x", "\xE3\x82\xBD\\x"},
                    // A lone high surrogate U+D800 and a lone low one U+DC00
                    RoundTrip{"lone high", std::u16string{u'a', char16_t(0xD800), u'b'},
                              "a\xED\xA0\x80"
                              "b"},
                    RoundTrip{"lone low", std::u16string{char16_t(0xDC00)}, "\xED\xB0\x80"},
                    // A low surrogate before a high one makes no pair.
                    RoundTrip{"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                              "\xED\xB0\x80\xED\xA0\x80"},
                    RoundTrip{"empty", u"", ""}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(Wtf8, BytesThatNoUnitsWriteAreRefused) {
  const char* cases[] = {
      "\x80",              // a continuation byte alone
      "\xC3",              // a cut sequence
      "\xC0\xAF",          // an overlong '/'
      "\xE0\x80\xAF",      // an overlong '/' in three bytes
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x82\xA0",          // Shift-JIS あ
      // U+D83D U+DE00 written as two surrogates: 😀 must be F0 9F 98 80
      "\xED\xA0\xBD\xED\xB8\x80",
  };
  for (const char* bytes : cases) {
    EXPECT_FALSE(Utf16FromWtf8(bytes).has_value()) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace lorvex
