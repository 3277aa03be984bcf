// -r: folders converted file by file, in sorted order, without following
// links to folders or touching what is no regular file.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

#ifndef _WIN32
#include <sys/mount.h>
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
  const std::string leftover = P("top") + sep + TemporaryNameOf("a.txt");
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
            "lorvex-convert: new\\nline\\x01.txt: converted (ascii); 1 LF became CR LF\n"
            "lorvex-convert: gone\\tname: No such file or directory\n" +
                Summary(1, 0, 0, 1));
  run.args = {"--check", name};
  WriteBytes(P(name), "a\n");
  EXPECT_EQ(RunProgram(run).out, "new\\nline\\x01.txt:1: " + CheckFound(1, 0) + "\n");
}
#endif

#ifndef _WIN32
// A small file system mounted on a folder for the length of a test.
class Mounted {
 public:
  explicit Mounted(const std::string& folder) : folder_(folder) {
    mounted_ = ::mount("lorvex-test", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~Mounted() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool Done() const noexcept { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// -x: -r stays on the file system of each named folder, as find -xdev does;
// a folder named itself is walked wherever it is.
TEST_F(CliTest, OneFileSystemStaysOnTheNamedFoldersFileSystem) {
  MakeDir(P("top"));
  MakeDir(P("top/mnt"));
  MakeDir(P("top/sub"));
  const Mounted mount(P("top/mnt"));
  if (!mount.Done()) GTEST_SKIP() << "mounting a file system needs root";
  MakeDir(P("top/mnt/deep"));
  for (const char* name : {"top/a.txt", "top/sub/b.txt", "top/mnt/c.txt", "top/mnt/deep/d.txt"}) {
    WriteBytes(P(name), "x\n");
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> converted;
  };
  const Case cases[] = {
      {{"-r", "-x", P("top")}, {"top/a.txt", "top/sub/b.txt"}},
      {{"-r", "--one-file-system", P("top")}, {"top/a.txt", "top/sub/b.txt"}},
      {{"-r", "-x", P("top/mnt")}, {"top/mnt/c.txt", "top/mnt/deep/d.txt"}},
      {{"-r", P("top")}, {"top/a.txt", "top/mnt/c.txt", "top/mnt/deep/d.txt", "top/sub/b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    for (const char* name : {"top/a.txt", "top/sub/b.txt", "top/mnt/c.txt", "top/mnt/deep/d.txt"}) {
      WriteBytes(P(name), "x\n");
    }
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    std::string expected;
    for (const std::string& name : c.converted) {
      expected += P(name) + ":1: " + CheckFound(1, 0) + "\n";
    }
    EXPECT_EQ(result.out, expected);
    // The conversion walks the same files.
    args.erase(args.begin());
    EXPECT_EQ(RunConverter(args).exitCode, 0);
    for (const char* name : {"top/a.txt", "top/sub/b.txt", "top/mnt/c.txt", "top/mnt/deep/d.txt"}) {
      const bool converted =
          std::find(c.converted.begin(), c.converted.end(), name) != c.converted.end();
      EXPECT_EQ(ReadBytes(P(name)), converted ? "x\r\n" : "x\n") << name;
    }
  }
}
#endif

}  // namespace
}  // namespace lorvex::test
