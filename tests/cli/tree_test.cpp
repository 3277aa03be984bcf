// -r: folders converted file by file, in sorted order, without following
// links to folders or touching what is no regular file.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

TEST_F(CliTest, RecursiveConvertsEveryFileBelowInSortedOrder) {
  const char sep = Separator();
  MakeDir(P("top"));
  MakeDir(P("top") + sep + "b");
  MakeDir(P("top") + sep + "b" + sep + "deep");
  const std::vector<std::string> files = {
      std::string("top") + sep + "a.txt",
      std::string("top") + sep + "b" + sep + "deep" + sep + "x.txt",
      std::string("top") + sep + "b" + sep + "y.txt",
      std::string("top") + sep + "c.txt",
  };
  for (const std::string& f : files) WriteBytes(P(f), "line\n");
  // A leftover temporary file of this program is nobody's text: a check
  // passes it over and leaves it; a conversion removes it and says so.
  const std::string leftover = P("top") + sep + ".a.txt.lorvex-Ab12Cd";
  WriteBytes(leftover, "half\n");
  const ProgramResult result = RunConverter({"--check", "-r", P("top")});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  std::string expected;
  for (const std::string& f : files) expected += P(f) + ":1: " + CheckFound(1, 0) + "\n";
  EXPECT_EQ(result.out, expected);

  EXPECT_EQ(ReadBytes(leftover), "half\n");

  const ProgramResult converted = RunConverter({"--recursive", P("top")});
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  for (const std::string& f : files) EXPECT_EQ(ReadBytes(P(f)), "line\r\n") << f;
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_NE(converted.err.find(leftover), std::string::npos) << converted.err;
}

TEST_F(CliTest, AFolderOperandNeedsRecursive) {
  MakeDir(P("d"));
  WriteBytes(P("d") + Separator() + "a.txt", "a\n");
  const ProgramResult result = RunConverter({P("d")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("d"), SystemWords().folder));
  EXPECT_EQ(ReadBytes(P("d") + Separator() + "a.txt"), "a\n");
}

#ifndef _WIN32
// Inside a tree, links (to folders or files) and entries that are not regular
// files are passed over without a word; as operands they are told.
TEST_F(CliTest, RecursiveFollowsNoLinkAndSkipsWhatIsNoFile) {
  MakeDir(P("outside"));
  WriteBytes(P("outside/o.txt"), "o\n");
  MakeDir(P("tree"));
  WriteBytes(P("tree/t.txt"), "t\n");
  ASSERT_EQ(::symlink(P("outside").c_str(), P("tree/link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink(P("outside/o.txt").c_str(), P("tree/link-to-file").c_str()), 0);
  ASSERT_EQ(::mkfifo(P("tree/fifo").c_str(), 0644), 0);

  const ProgramResult result = RunConverter({"-r", P("tree")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadBytes(P("tree/t.txt")), "t\r\n");
  EXPECT_EQ(ReadBytes(P("outside/o.txt")), "o\n");

  struct Case {
    std::string operand;
    std::string err;
  };
  const Case cases[] = {
      {P("tree/link-to-folder"),
       Message(P("tree/link-to-folder"), "is a link to a folder, which is not followed")},
      {P("tree/fifo"), Message(P("tree/fifo"), "is not a regular file")},
  };
  for (const Case& c : cases) {
    const ProgramResult operand = RunConverter({"-r", c.operand});
    EXPECT_EQ(operand.exitCode, 2);
    EXPECT_EQ(operand.err, c.err);
  }
  // Separators after the link change nothing: it is still a link.
  for (const std::string slashes : {"/", "//"}) {
    const std::string operand = P("tree/link-to-folder") + slashes;
    const ProgramResult result = RunConverter({"-r", operand});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, Message(operand, "is a link to a folder, which is not followed"));
  }
  EXPECT_EQ(ReadBytes(P("outside/o.txt")), "o\n");
}

TEST_F(CliTest, ANameWithControlBytesIsPrintedOnOneLine) {
  const std::string name = "new\nline\x01.txt";
  WriteBytes(P(name), "a\n");
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"-v", name, "gone\tname"};
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "lorvex-convert: new\\nline\\x01.txt: converted (ascii); 1 LF and 0 CR became CR LF\n"
            "lorvex-convert: gone\\tname: No such file or directory\n" +
                Summary(1, 0, 0, 1));
  run.args = {"--check", name};
  WriteBytes(P(name), "a\n");
  EXPECT_EQ(RunProgram(run).out, "new\\nline\\x01.txt:1: " + CheckFound(1, 0) + "\n");
}
#endif

}  // namespace
}  // namespace lorvex::test
