#include "ui/text_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "resource.h"
#include "texts/conversion_texts.h"
#include "texts/resource_text.h"
#include "ui/application.h"

namespace lorvex::ui {
namespace {

constexpr CodePageInfo kJapanese{true, {0x81, 0x9F, 0xE0, 0xFC}};
constexpr LeadByteSet kJapaneseLeads = LeadBytesFrom(kJapanese);

std::string Title(std::string_view path) {
  return ApplicationTitleFrom(path, true, kJapaneseLeads);
}

TEST(ApplicationTitleTest, NameAfterLastSeparatorCutAtFirstDotLowerFromSecondByte) {
  struct Case {
    const char* what;
    std::string_view path;
    std::string_view title;
  };
  const Case cases[] = {
      {"upper case", "C:\\TOOLS\\CONVERT.EXE", "Convert"},
      {"the first byte keeps its case", "C:\\tools\\convert.exe", "convert"},
      {"cut at the first dot", "C:\\bin\\my.tool.exe", "my"},
      {"no extension", "C:\\bin\\LORVEX", "Lorvex"},
      {"no folder", "CONVERT.EXE", "Convert"},
      {"a dot in a folder does not count", "C:\\my.apps\\Tool", "Tool"},
      // 表示.exe: the second byte of 表 (95 5C) is the byte of '\'.
      {"trail 0x5C in the name", "C:\\TOOLS\\\x95\x5c\x8e\xa6.exe", "\x95\x5c\x8e\xa6"},
      // C:\ソフト\表示.exe: ソ (83 5C) ends in the byte of '\' too.
      {"trail 0x5C in a folder", "C:\\\x83\x5c\x83\x74\x83\x67\\\x95\x5c\x8e\xa6.EXE",
       "\x95\x5c\x8e\xa6"},
      // C:\ソ\Tool.exe: the separator right after a trail 0x5C still counts.
      {"separator after a trail 0x5C", "C:\\\x83\x5c\\TOOL.exe", "Tool"},
      {"a one-byte name", "C:\\X.EXE", "X"},
      {"empty name", "C:\\.exe", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Title(c.path), c.title) << c.what;
}

TEST(ApplicationTitleTest, WithoutDoubleByteCharactersEveryBackslashByteCounts) {
  // The same bytes as 表示.exe, read on a system without lead bytes.
  EXPECT_EQ(ApplicationTitleFrom("C:\\\x95\x5c\x8e\xa6.exe", false, LeadByteSet{}), "\x8e\xa6");
}

TEST(ApplicationTitleTest, ThisProgramsOwnFile) {
  LoadLeadByteSet(kJapanese);
  EXPECT_EQ(ProgramTitle(), "ui_tests");
}

TEST(ErrorBoxTextTest, FullStopAfterALastCharacterAboveTheFullStop) {
  struct Case {
    std::string_view message;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Done.", "Done."},
      {"Trailing ", "Trailing "},
      {"Stop!", "Stop!"},
      {"One,", "One,"},
      {"Dash-", "Dash-"},
      {"I/O error (32)", "I/O error (32)"},
      {"Code 32", "Code 32."},
      {"Letter", "Letter."},
      {"Path/", "Path/."},
      {"Colon:", "Colon:."},
      {"~", "~."},
      // ﾌｧｲﾙ: half-width katakana are single bytes above 0x2E.
      {"\xcc\xa7\xb2\xd9", "\xcc\xa7\xb2\xd9."},
      // 表 (95 5C): a two-byte character counts by its first byte.
      {"\x95\x5c", "\x95\x5c."},
      // 拒否されました: ends in た (82 BD).
      {"\x8b\x91\x94\xdb\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd",
       "\x8b\x91\x94\xdb\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorBoxText(std::string(c.message), true, kJapaneseLeads), c.shown) << c.message;
  }
}

TEST(ErrorBoxTextTest, TheFirstByteOfALastTwoByteCharacterDecides) {
  // A lead byte range that takes in ')' (0x29): the ')' after it is the second
  // half of a character that begins above 0x2E, so a "." follows.
  LeadByteSet leads;
  leads.AddRange(0x81, 0x9F);
  EXPECT_EQ(ErrorBoxText("(\x81)", true, leads), "(\x81).");
  // And one that begins with a byte at or below 0x2E gets none, whatever its
  // second byte.
  LeadByteSet lowLeads;
  lowLeads.AddRange(0x21, 0x21);
  EXPECT_EQ(ErrorBoxText("a!Z", true, lowLeads), "a!Z");
  EXPECT_EQ(ErrorBoxText("a!Z", false, lowLeads), "a!Z.");
}

TEST(ErrorBoxTextTest, TheIoErrorTextsOfTheStringTable) {
  LoadLeadByteSet(kJapanese);
  UseSystemIoErrorTexts();
  // "I/O ｴﾗｰ (32)" ends in ")": nothing is added.
  const std::string sharing = IoErrorText(32);
  EXPECT_EQ(sharing, "I/O \xb4\xd7\xb0 (32)");
  EXPECT_EQ(ErrorBoxText(sharing, true, kJapaneseLeads), sharing);
  // "ﾌｧｲﾙへのｱｸｾｽが拒否されました" ends in a Japanese character: "." added.
  const std::string denied = IoErrorText(5);
  ASSERT_FALSE(denied.empty());
  EXPECT_EQ(ErrorBoxText(denied, true, kJapaneseLeads), denied + ".");
}

}  // namespace
}  // namespace lorvex::ui
