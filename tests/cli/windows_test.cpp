// What lorvex-convert does on Windows only: wildcards, ReplaceFileA and the
// read-only attribute.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

// 一致するファイルがありません
constexpr const char* kNoMatch =
    "\x88\xEA\x92\x76\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1";

// Every case starts from the same five files, all holding "x\n", so the exit code and the bytes
// show which names the program took from the pattern. A pattern that converts nothing must end
// with exit code 2.
TEST_F(CliTest, WildcardsAreExpandedByTheProgram) {
  struct Case {
    std::string pattern;
    std::vector<const char*> converted;
    int exitCode;
  };
  const Case cases[] = {
      {"*.txt", {"a.txt", "b.txt"}, 0},
      {"?.dat", {"c.dat"}, 0},
      {"sub\\*", {"sub\\d.txt"}, 0},
      {"s*\\d.txt", {}, 2},  // only the last part of a path is expanded
      {"*.none", {}, 2},
      {".a*", {}, 2},  // matches only a temporary file, which is nobody's text
  };
  const std::vector<const char*> all = {"a.txt", "b.txt", "c.dat", "sub\\d.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A fresh folder for each case: files converted by an earlier pattern would already hold
    // "x\r\n" and spoil the next check.
    ScratchDir here;
    MakeDir(here / "sub");
    for (const char* name : all) WriteBytes(here / name, "x\n");
    WriteBytes(here / ".a.txt.lorvex-Ab12Cd", "x\n");
    const HeldAsLive live(here / ".a.txt.lorvex-Ab12Cd");
    ProgramRun run;
    run.workingFolder = here.Path();
    run.args = {c.pattern};
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // All four names are checked, not only the expected ones, so a pattern that matches too much
    // fails as well.
    for (const char* name : all) {
      const bool converted =
          std::find(c.converted.begin(), c.converted.end(), std::string(name)) != c.converted.end();
      EXPECT_EQ(ReadBytes(here / name), converted ? "x\r\n" : "x\n") << name;
    }
    EXPECT_EQ(ReadBytes(here / ".a.txt.lorvex-Ab12Cd"), "x\n");
  }
  // The message must name the pattern as it was typed, since there is no file name to show.
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"*.none"};
  EXPECT_EQ(RunProgram(run).err, Message("*.none", kNoMatch));
}

// ReplaceFileA gives the new file the old one's attributes and creation
// time; only the text changes.
TEST_F(CliTest, ReplacingKeepsAttributesAndCreationTime) {
  WriteBytes(P("f.txt"), "a\n");
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(P("f.txt").c_str(), attributes));
  FILETIME createdTime{};
  {
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. The handle shares reading only, so it
    // must be closed before the program replaces the file.
    const HANDLE h = CreateFileA(P("f.txt").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 3 February 2001, 04:05:06. The third field is the day of the week, which
    // SystemTimeToFileTime ignores.
    SYSTEMTIME when{2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&when, &createdTime);
    ASSERT_TRUE(SetFileTime(h, &createdTime, nullptr, nullptr));
    CloseHandle(h);
  }
  const FileState before = StateOf(P("f.txt"));
  // A FILETIME is two 32-bit halves; the high one is widened before the shift so that no bits are
  // lost.
  const std::uint64_t created =
      (std::uint64_t{createdTime.dwHighDateTime} << 32) | createdTime.dwLowDateTime;
  const ProgramResult result = RunConverter({P("f.txt")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("f.txt")), "a\r\n");
  const FileState after = StateOf(P("f.txt"));
  // The mask leaves out other attribute bits, which this test does not judge.
  EXPECT_EQ(after.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), attributes);
  // Wine keeps no creation time of its own on Linux file systems.
  if (before.created == created) {
    EXPECT_EQ(after.created, before.created);
  }
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

TEST_F(CliTest, AReadOnlyFileIsNotTouched) {
  WriteBytes(P("f.txt"), "a\n");
  SetReadOnly(P("f.txt"), true);
  const ProgramResult result = RunConverter({P("f.txt")});
  // Windows refuses to delete a read-only file, so the attribute comes off as soon as the program
  // has run.
  SetReadOnly(P("f.txt"), false);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("f.txt"), SystemWords().readOnly));
  EXPECT_EQ(ReadBytes(P("f.txt")), "a\n");
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace lorvex::test
