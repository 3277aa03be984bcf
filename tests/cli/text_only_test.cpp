// lorvex-convert converts text, as the engine reads it, and opens nothing but
// regular files: what each operand becomes, through the real program.
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "support/memory_file_system.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

using namespace std::string_literals;

// The label --info gives a file (the field before the name).
std::string LabelOf(const std::vector<std::string>& options, const std::string& path) {
  std::vector<std::string> args = options;
  args.push_back("--info");
  args.push_back(path);
  const ProgramResult result = RunConverter(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::istringstream fields(result.out.substr(0, result.out.size() - path.size() - 1));
  // The encoding, before the target and the rule.
  std::vector<std::string> words;
  for (std::string field; fields >> field;) words.push_back(field);
  return words.size() >= 3 ? words[words.size() - 3] : std::string();
}

// An LF that no CR comes before.
bool HasBareLf(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  }
  return false;
}

struct TextCase {
  const char* what;
  std::string in, out;
  const char* label;
};

// Under code page 932, for every kind of text the engine tells apart.
const TextCase kTexts[] = {
    // 。 in UTF-8 (E3 80 82) ends in a Shift-JIS lead byte.
    {"UTF-8", "\xE3\x80\x82\n\xE3\x80\x82\n", "\xE3\x80\x82\r\n\xE3\x80\x82\r\n", "utf-8"},
    // The same bytes cut off: no UTF-8, and no Shift-JIS either (0x82 LF).
    {"broken UTF-8", "\xE3\x80\x82\n\xE3\x80", "\xE3\x80\x82\r\n\xE3\x80\r\n", "8-bit"},
    // 日本 LF, 表 (95 5C) LF in Shift-JIS.
    {"Shift-JIS", "\x93\xFA\x96\x7B\n\x95\x5C\n", "\x93\xFA\x96\x7B\r\n\x95\x5C\r\n", "shift-jis"},
    // 漢字 LF in EUC-JP: 0xFA is a Shift-JIS lead byte.
    {"EUC-JP", "\xB4\xC1\xBB\xFA\n", "\xB4\xC1\xBB\xFA\r\n", "8-bit"},
    // café LF naïve LF in Latin-1: 0xE9 is a Shift-JIS lead byte.
    {"Latin-1", "caf\xE9\nna\xEFve\n", "caf\xE9\r\nna\xEFve\r\n", "8-bit"},
    // 日 LF, then a lead byte right before an LF, then 本.
    {"broken Shift-JIS", "\x93\xFA\n\x93\n\x96\x7B", "\x93\xFA\r\n\x93\r\n\x96\x7B\r\n", "8-bit"},
    // ｱｲ in half-width katakana: valid, but no two-byte character.
    {"half-width katakana", "\xB1\xB2\n", "\xB1\xB2\r\n", "8-bit"},
    // UTF-16LE: 日 (U+65E5) LF; U+0A0A is no line break.
    {"UTF-16LE", "\xFF\xFE\xE5\x65\n\0\n\n"s, "\xFF\xFE\xE5\x65\r\0\n\0\n\n\r\0\n\0"s, "utf-16le"},
    {"UTF-16BE", "\xFE\xFF\0a\0\r"s, "\xFE\xFF\0a\0\r\0\n"s, "utf-16be"},
};

// Every LF and every lone CR is a line break, whatever the text; --info tells
// Shift-JIS only where it is; and a check of the result finds nothing.
TEST_F(CliTest, EachKindOfTextIsReadAsWhatItIs) {
  const std::vector<std::string> cp932 = {"--codepage", "932"};
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.what);
    WriteBytes(P("t.txt"), c.in);
    EXPECT_EQ(LabelOf(cp932, P("t.txt")), c.label);
    const ProgramResult result = RunConverter({"--codepage", "932", P("t.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string converted = ReadBytes(P("t.txt"));
    EXPECT_EQ(converted, c.out);
    if (c.in.find('\0') == std::string::npos) {
      EXPECT_FALSE(HasBareLf(converted));
    }
    const ProgramResult check = RunConverter({"--codepage", "932", "--check", P("t.txt")});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(LabelOf(cp932, P("t.txt")), c.label);
    // Under no code page nothing is Shift-JIS.
    if (std::string(c.label) == "shift-jis") {
      EXPECT_EQ(LabelOf({"-c", "none"}, P("t.txt")), "8-bit");
    }
  }
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

class Messages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage) override { ++shown; }
  int shown = 0;
};

// The window program's engine (ConvertFile, on a file system in memory) on
// the same bytes under code page 932.
std::string WindowProgramConverts(const std::string& bytes) {
  LoadLeadByteSet(kShiftJisCodePage);
  MemoryFileSystem fs;
  fs.folders.insert("/d");
  fs.files["/d/a.txt"] = bytes;
  Messages messages;
  ConvertFile("/d/a.txt", fs, messages);
  EXPECT_EQ(messages.shown, 0);
  return fs.files["/d/a.txt"];
}

// With --keep-lf-after-lead-byte the result is the window program's, byte for
// byte, and a check under the same rule finds nothing in it.
TEST_F(CliTest, KeepLfAfterLeadByteGivesTheWindowProgramsBytes) {
  std::vector<std::string> texts;
  for (const TextCase& c : kTexts) texts.push_back(c.in);
  // A lead byte and LF across the end of the program's first block.
  texts.push_back(std::string(16 * 1024 - 1, 'a') + "\x93\n\x93\xFA\n");
  texts.push_back("\x93\r\x93\r\n\x93");  // a lead byte before CR, and at the end
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
    const std::string expected = WindowProgramConverts(text);
    WriteBytes(P("k.txt"), text);
    const ProgramResult result =
        RunConverter({"-c", "932", "--keep-lf-after-lead-byte", P("k.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ReadBytes(P("k.txt")) == expected);
    const ProgramResult check =
        RunConverter({"-c", "932", "--keep-lf-after-lead-byte", "--check", P("k.txt")});
    EXPECT_EQ(check.exitCode, 0) << check.out;
  }
  // Where the rule keeps an LF, the default takes it for a line break.
  WriteBytes(P("k.txt"), WindowProgramConverts("\xB4\xC1\xBB\xFA\n"));  // 漢字 LF in EUC-JP
  const ProgramResult check = RunConverter({"-c", "932", "--check", P("k.txt")});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out, P("k.txt") + ":1: " + CheckFound(1, 0) + "\n");
}

#ifndef _WIN32
// A FIFO, a device and a link to a device are told as such and left as they
// are: nothing blocks and nothing is written to a device.
TEST_F(CliTest, WhatIsNotARegularFileIsToldAndLeftAlone) {
  ASSERT_EQ(::mkfifo(P("fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", P("null.txt").c_str()), 0);
  std::vector<std::string> names = {"fifo.txt", "null.txt"};
  if (::geteuid() == 0) {  // a character device like /dev/zero, made here
    ASSERT_EQ(::mknod(P("zero.txt").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
    names.push_back("zero.txt");
  }
  WriteBytes(P("good.txt"), "g\n");
  std::vector<std::string> args;
  for (const std::string& name : names) args.push_back(P(name));
  args.push_back(P("good.txt"));
  ::alarm(30);  // a run that blocks on the FIFO ends the test instead of hanging it
  const ProgramResult result = RunConverter(args);
  ::alarm(0);
  EXPECT_EQ(result.exitCode, 2);
  std::string expected;
  for (const std::string& name : names) expected += Message(P(name), "is not a regular file");
  EXPECT_EQ(result.err, expected + Summary(1, 0, 0, static_cast<unsigned>(names.size())));
  EXPECT_EQ(ReadBytes(P("good.txt")), "g\r\n");
  for (const std::string& name : names) {
    struct stat st;
    ASSERT_EQ(::lstat(P(name).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
  }
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

// m語 in UTF-8 is 6D E8 AA 9E; under 932, 0x9E is a lead byte, and the '/'
// after it must still separate the folder from the file.
TEST_F(CliTest, AFolderEndingInALeadByteKeepsTheTemporaryFileInside) {
  const std::string folder = "m\xE8\xAA\x9E";
  MakeDir(P(folder));
  WriteBytes(P(folder + "/f.txt"), "a\nb\n");
  const ProgramResult result = RunConverter({"--codepage", "932", P(folder + "/f.txt")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P(folder + "/f.txt")), "a\r\nb\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{folder});
}
#else
// Device names are devices in every folder; they are told, never opened.
TEST_F(CliTest, ReservedDeviceNamesAreToldAndNeverOpened) {
  WriteBytes(P("good.txt"), "g\n");
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"aux.txt", "COM1.txt", "NUL", "nul.txt", "lpt1", "good.txt"};
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 2);
  for (const std::string name : {"aux.txt", "COM1.txt", "NUL", "nul.txt", "lpt1"}) {
    EXPECT_NE(result.err.find("lorvex-convert: " + name + ": "), std::string::npos) << name;
  }
  EXPECT_EQ(ReadBytes(P("good.txt")), "g\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"good.txt"});
}

// Win32 takes '/' as a separator: nothing is made beside the folder.
TEST_F(CliTest, ForwardSlashesAreSeparators) {
  MakeDir(P("sub"));
  WriteBytes(P("sub\\f.txt"), "a\nb");
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"sub/f.txt"};
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("sub\\f.txt")), "a\r\nb\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"sub"});
}
#endif

}  // namespace
}  // namespace lorvex::test
