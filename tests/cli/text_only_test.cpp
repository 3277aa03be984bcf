// lorvex-convert converts text, as the engine reads it, and opens nothing but
// regular files: what each operand becomes, through the real program.
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

using namespace std::string_literals;

// Under code page 932, for every kind of text the engine tells apart.
TEST_F(CliTest, EachKindOfTextIsReadAsWhatItIs) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      // 。 in UTF-8 (E3 80 82) ends in a Shift-JIS lead byte.
      {"UTF-8", "\xE3\x80\x82\n\xE3\x80\x82\n", "\xE3\x80\x82\r\n\xE3\x80\x82\r\n"},
      // The same bytes cut off: no UTF-8, so Shift-JIS, and 0x82 LF is a character.
      {"Shift-JIS", "\xE3\x80\x82\n\xE3\x80", "\xE3\x80\x82\n\xE3\x80\r\n"},
      // UTF-16LE: 日 (U+65E5) LF; U+0A0A is no line break.
      {"UTF-16LE", "\xFF\xFE\xE5\x65\n\0\n\n"s, "\xFF\xFE\xE5\x65\r\0\n\0\n\n\r\0\n\0"s},
      {"UTF-16BE", "\xFE\xFF\0a\0\r"s, "\xFE\xFF\0a\0\r\0\n"s},
  };
  for (const Case& c : cases) {
    WriteBytes(P("t.txt"), c.in);
    const ProgramResult result = RunConverter({"--codepage", "932", P("t.txt")});
    EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
    EXPECT_EQ(ReadBytes(P("t.txt")), c.out) << c.what;
  }
  EXPECT_TRUE(TemporaryFiles(dir).empty());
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
  EXPECT_EQ(result.err, expected);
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
