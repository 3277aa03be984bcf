// lorvex-convert as a Windows user meets it: in the system's language, with
// any name Windows allows, and started from Explorer. The tests run twice:
// under code page 932 (Japanese) and, from ctest, under 1252 (English), and
// each expects what the code page it runs under calls for.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/wide_files.h"

namespace lorvex::test {
namespace {

bool Japanese() { return GetACP() == 932; }

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// --help, a usage error and a file's message: Japanese under 932, and
// English, in ASCII alone, under any other code page.
struct LanguageCase {
  const char* what;
  std::vector<std::string> args;
  bool onStandardError;
  const char* japanese;  // Shift-JIS
  const char* english;
  int exitCode;
};

class Language : public CliTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, FollowsTheCodePage) {
  const LanguageCase& c = GetParam();
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == "FOLDER") arg = dir.Path();
    if (arg == "MISSING") arg = P("missing.txt");
  }
  const ProgramResult result = RunConverter(args);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  const std::string& text = c.onStandardError ? result.err : result.out;
  if (Japanese()) {
    EXPECT_NE(text.find(c.japanese), std::string::npos) << text;
  } else {
    EXPECT_NE(text.find(c.english), std::string::npos) << text;
    EXPECT_TRUE(IsAscii(result.out + result.err)) << result.out << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Language,
    testing::Values(
        // 使い方: lorvex-convert [オプション]
        LanguageCase{"help",
                     {"--help"},
                     false,
                     "\x8Eg\x82\xA2\x95\xFB: lorvex-convert [\x83I\x83v\x83V\x83\x87\x83\x93]",
                     "Usage: lorvex-convert [OPTIONS]",
                     0},
        // --bogus というオプションはありません
        LanguageCase{"usage_error",
                     {"--bogus"},
                     true,
                     "--bogus \x82\xC6\x82\xA2\x82\xA4\x83I\x83v\x83V\x83\x87\x83\x93\x82\xCD\x82"
                     "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
                     "lorvex-convert: unknown option --bogus\nTry 'lorvex-convert --help'.",
                     2},
        // フォルダです (-r で中のファイルを変換します)
        LanguageCase{
            "file_message",
            {"FOLDER"},
            true,
            "\x83t\x83H\x83\x8B\x83_\x82\xC5\x82\xB7 (-r \x82\xC5\x92\x86\x82\xCC\x83t\x83@\x83"
            "C\x83\x8B\x82\xF0\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7)",
            "is a folder (use -r to convert the files in it)",
            2},
        // ファイルが見つかりません: the system's error for a file, in the same
        // language and in full-width katakana
        LanguageCase{
            "io_error",
            {"MISSING"},
            true,
            "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
            "\x82\xF1",
            "File not found",
            2}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.what); });

// Half-width katakana, the single bytes 0xA1 to 0xDF of Shift-JIS, and an
// ASCII ';' inside Japanese text: none in what the program says.
std::string JapaneseStyleFault(const std::string& sjis) {
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto byte = static_cast<unsigned char>(sjis[i]);
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
      ++i;  // a two-byte character
    } else if (byte >= 0xA1 && byte <= 0xDF) {
      return "half-width katakana at " + std::to_string(i);
    } else if (byte == ';') {
      return "';' at " + std::to_string(i);
    }
  }
  return {};
}

// Each text of the program, in one style, and --help within 80 columns
// (Shift-JIS takes a column per byte; English is ASCII).
TEST_F(CliTest, EveryTextInOneStyleAndHelpInEightyColumns) {
  WriteBytes(P("a.txt"), "a\nb\rc");
  WriteBytes(P("b.bin"), std::string("a\0b", 3));
  WriteBytes(P("c.png"), std::string("\x89PNG\r\n\x1A\n\0", 9));
  WriteBytes(P("d.txt"), "");
  WriteBytes(P("e.txt"),
             "a\x1A"
             "b");
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"-v", P("a.txt"), P("b.bin"), P("c.png"), P("d.txt"), P("e.txt"), P("missing.txt"),
       dir.Path()},
      {"--check", P("e.txt")},
      {"--lock-timeout", "x"},
      {"--check", "--info"},
      {"--codepage", "1"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProgramResult result = RunConverter(args);
    const std::string all = result.out + result.err;
    if (Japanese()) {
      EXPECT_EQ(JapaneseStyleFault(all), "") << all;
    } else {
      EXPECT_TRUE(IsAscii(all)) << all;
    }
  }
  const ProgramResult help = RunConverter({"--help"});
  std::size_t start = 0;
  for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
  }
}

// Names that code page 932 cannot write, and one that 1252 can.
struct NameCase {
  const char* what;
  const char* utf8;       // the file's name
  const char* shown932;   // how a redirected message writes it under 932
  const char* shown1252;  // ... and under 1252
};

const NameCase kNames[] = {
    {"e_acute", "caf\xC3\xA9.txt", "caf<U+00E9>.txt", "caf\xE9.txt"},     // café.txt
    {"hangul", "\xED\x95\x9C.txt", "<U+D55C>.txt", "<U+D55C>.txt"},       // 한.txt
    {"emoji", "\xF0\x9F\x98\x80.txt", "<U+1F600>.txt", "<U+1F600>.txt"},  // 😀.txt
};

enum class Way { Operand, Recursive, Wildcard };

class AnyName : public CliTest, public testing::WithParamInterface<Way> {};

// Every name is converted, however it reaches the program, and the message
// in a pipe names it: what the code page cannot write as <U+XXXX>, never as
// "?".
TEST_P(AnyName, IsConvertedAndNamedInTheMessages) {
  const std::wstring folder = WideFromAnsi(dir.Path());
  std::vector<std::string> args = {"-v"};
  switch (GetParam()) {
    case Way::Operand:
      for (const NameCase& name : kNames) args.push_back(dir.Path() + name.utf8);
      break;
    case Way::Recursive:
      args.push_back("-r");
      args.push_back(dir.Path());
      break;
    case Way::Wildcard:
      args.push_back(dir.Path() + "*.txt");
      break;
  }
  for (const NameCase& name : kNames) WriteWide(folder + WideFromUtf8(name.utf8), "a\nb\n");
  ProgramRun run;
  run.args = args;
  run.argsInUtf8 = true;
  run.errorToPipe = true;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const NameCase& name : kNames) {
    SCOPED_TRACE(name.what);
    const std::wstring path = folder + WideFromUtf8(name.utf8);
    EXPECT_EQ(ReadWide(path), "a\r\nb\r\n");
    const std::string shown = dir.Path() + (Japanese() ? name.shown932 : name.shown1252) + ": ";
    EXPECT_NE(result.err.find("lorvex-convert: " + shown), std::string::npos) << result.err;
    DeleteFileW(path.c_str());
  }
  EXPECT_EQ(result.err.find('?'), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Ways, AnyName,
                         testing::Values(Way::Operand, Way::Recursive, Way::Wildcard),
                         [](const testing::TestParamInfo<Way>& info) {
                           switch (info.param) {
                             case Way::Operand:
                               return "Operand";
                             case Way::Recursive:
                               return "Recursive";
                             case Way::Wildcard:
                               return "Wildcard";
                           }
                           return "";
                         });

// --json names a file in UTF-8 wherever the records go.
TEST_F(CliTest, JsonNamesAreUtf8WhateverTheCodePage) {
  const std::wstring path = WideFromAnsi(dir.Path()) + WideFromUtf8("\xED\x95\x9C.txt");  // 한.txt
  WriteWide(path, "a\n");
  ProgramRun run;
  run.args = {"--check", "--json", dir.Path() + "\xED\x95\x9C.txt"};
  run.argsInUtf8 = true;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.out.find("\xED\x95\x9C.txt\",\"wouldChange\":true"), std::string::npos)
      << result.out;
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace lorvex::test
