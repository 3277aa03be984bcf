// Inputs that people and scripts really give, through the real lorvex-convert:
// awkward names, things that are no file, a huge line, a large tree, folders
// that may not be written, names too long for a temporary file beside them.
// Each gets its words and exit code; nothing is lost, nothing blocks, and no
// temporary file stays.
//
// LORVEX_HUGE_MIB sets the size of the one-line file (2048 by default),
// LORVEX_TREE_FILES the number of files in the tree (10000 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include "support/wide_files.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

class BadInputTest : public CliTest {
 protected:
  // Everything in the folder, below it too, that looks like a temporary file.
  std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".lorvex-") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

// Names that shells, scripts and other systems make: each is converted like
// any other, and told in one line when something is said about it.
TEST_F(BadInputTest, AwkwardNamesAreConvertedLikeAnyOther) {
  const std::vector<std::string> names = {
      "with space.txt",
      " leading space.txt",
      "-dash.txt",
      "--double-dash.txt",
      "semi;colon&amp.txt",
      "\x95\x5c\x8e\xa6.txt",  // 表示 in Shift-JIS: its 0x5C is no separator
      "\xe6\x97\xa5.txt",      // 日 in UTF-8
#ifndef _WIN32
      // Bytes that Windows does not allow in a name.
      "tab\there.txt",
      "'quote\".txt",
      "*star?.txt",
      "new\nline.txt",
      "\xff\xfe\x80 not utf-8.txt",
      "back\\slash.txt",
      "ends in lead \x82",
#endif
  };

  std::vector<std::string> args = {"--codepage", "932", "--"};
  for (const std::string& name : names) {
    WriteBytes(P(name), "a\nb");
    args.push_back(name);
  }
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = args;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, Summary(static_cast<unsigned>(names.size())));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadBytes(P(name)), "a\r\nb\r\n") << ::testing::PrintToString(name);
  }
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});

  // Without "--", a leading dash is an option: a usage error, nothing touched.
  WriteBytes(P("-dash.txt"), "a\n");
  run.args = {"-dash.txt"};
  EXPECT_EQ(RunProgram(run).exitCode, 2);
  EXPECT_EQ(ReadBytes(P("-dash.txt")), "a\n");
  std::printf("%zu awkward names tried, and one leading dash without \"--\"\n", names.size());
}

#ifndef _WIN32
// A name so long that the temporary file's name beside it would pass the
// system's limit on one name: converted all the same, or told and kept.
TEST_F(BadInputTest, ANameTooLongForATemporaryFileBesideIt) {
  const std::string name = std::string(250, 'n') + ".txt";  // 255 is the limit
  WriteBytes(P(name), "a\n");
  const ProgramResult result = RunConverter({P(name)});
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
  const std::string now = ReadBytes(P(name));
  if (result.exitCode == 0) {
    EXPECT_EQ(now, "a\r\n");
  } else {
    EXPECT_EQ(now, "a\n");
    EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
  }
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}
#endif

// One line of 2 GiB (no CR, no LF): converted in bounded memory, whole.
TEST_F(BadInputTest, AHugeSingleLine) {
  const std::size_t mib = static_cast<std::size_t>(EnvInt("LORVEX_HUGE_MIB", 2048));
  const std::string path = P("huge.txt");
  std::error_code error;
  const auto space = std::filesystem::space(dir.Path(), error);
  if (error || space.available / (1u << 20) < 2 * mib + 64) {
    GTEST_SKIP() << "no room for two files of " << mib << " MiB in " << dir.Path();
  }
  std::string piece;
  while (piece.size() < (1u << 20)) piece += "\x93\xfa\x96\x7b\x8c\xea\x95\x5c text ";  // 日本語表
  piece.resize(1u << 20);
  {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < mib; ++i)
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    ASSERT_TRUE(out.good());
  }
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = RunConverter({"--codepage", "932", path});
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The same pieces, then the one line end the last line gets.
  std::ifstream in(path, std::ios::binary);
  std::string got(piece.size(), '\0');
  for (std::size_t i = 0; i < mib; ++i) {
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    ASSERT_TRUE(in && got == piece) << "differs in MiB " << i;
  }
  std::string tail(16, '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<std::size_t>(in.gcount()));
  EXPECT_EQ(tail, "\r\n");
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
  std::remove(path.c_str());
#ifndef _WIN32
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  const long peakMib = children.ru_maxrss / 1024;
  EXPECT_LT(peakMib, 64) << "the program's peak memory";
  std::printf("one line of %zu MiB converted in %.1f s, in at most %ld MiB of memory\n", mib,
              seconds, peakMib);
#else
  std::printf("one line of %zu MiB converted in %.1f s\n", mib, seconds);
#endif
}

// A tree of many small files under -r: each converted, none left half-done,
// and nothing of ours left in any folder.
TEST_F(BadInputTest, ALargeTreeUnderRecursive) {
  const int files = EnvInt("LORVEX_TREE_FILES", 10000);
  const int perFolder = 100;
  for (int i = 0; i < files; ++i) {
    const std::string folder = P("d" + std::to_string(i / perFolder));
    if (i % perFolder == 0) MakeDir(folder);
    WriteBytes(folder + Separator() + "f" + std::to_string(i) + ".txt",
               "line " + std::to_string(i) + "\n");
  }
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = RunConverter({"-r", "-q", dir.Path()});
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
  int wrong = 0;
  for (int i = 0; i < files; ++i) {
    const std::string path =
        P("d" + std::to_string(i / perFolder)) + Separator() + "f" + std::to_string(i) + ".txt";
    wrong += ReadBytes(path) != "line " + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
  std::printf("%d files in %d folders converted under -r in %.1f s\n", files,
              (files + perFolder - 1) / perFolder, seconds);
}

#ifndef _WIN32
// Nothing blocks on a FIFO: not one with no writer, not one whose writer
// holds it open and writes nothing, not one inside a tree. A socket is no
// file either. Each named one is told; inside a tree they are passed over.
TEST_F(BadInputTest, FifosAndSocketsNeverBlock) {
  ASSERT_EQ(::mkfifo(P("lonely.fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(P("held.fifo").c_str(), 0644), 0);
  MakeDir(P("tree"));
  ASSERT_EQ(::mkfifo(P("tree/inner.fifo").c_str(), 0644), 0);
  WriteBytes(P("tree/a.txt"), "a\n");
  // A writer that keeps the FIFO open and never writes.
  const int held = ::open(P("held.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = P("s.sock");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::mkdir(P("tree/sub").c_str(), 0755), 0);

  ::alarm(60);  // a run that blocks ends the test instead of hanging it
  const ProgramResult named =
      RunConverter({P("lonely.fifo"), P("held.fifo"), P("s.sock"), P("tree/a.txt")});
  const ProgramResult tree = RunConverter({"-r", P("tree")});
  ::alarm(0);
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(named.err, Message(P("lonely.fifo"), "is not a regular file") +
                           Message(P("held.fifo"), "is not a regular file") +
                           Message(P("s.sock"), "is not a regular file") + Summary(1, 0, 0, 3));
  EXPECT_EQ(ReadBytes(P("tree/a.txt")), "a\r\n");
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_EQ(tree.err, "");
  ::close(held);
  ::close(sock);
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}

// A folder that may not be written, inside a tree: its files are told and
// kept, the rest of the tree is converted. As root, this runs as nobody, for
// whom the folder is as read-only as for its owner.
TEST_F(BadInputTest, AReadOnlyFolderInATree) {
  MakeDir(P("tree"));
  MakeDir(P("tree/locked"));
  WriteBytes(P("tree/a.txt"), "a\n");
  WriteBytes(P("tree/locked/b.txt"), "b\n");
  WriteBytes(P("tree/z.txt"), "z\n");
  ProgramRun run;
  run.args = {"-r", P("tree")};
  if (::geteuid() == 0) {
    constexpr unsigned kNobody = 65534;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const char* path :
         {"tree", "tree/locked", "tree/a.txt", "tree/locked/b.txt", "tree/z.txt"}) {
      ASSERT_EQ(::chown(P(path).c_str(), kNobody, kNobody), 0);
    }
    run.user = kNobody;
  }
  ASSERT_EQ(::chmod(P("tree/locked").c_str(), 0555), 0);
  const ProgramResult result = RunProgram(run);
  ::chmod(P("tree/locked").c_str(), 0755);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("tree/locked/b.txt"), "Permission denied") + Summary(2, 0, 0, 1));
  EXPECT_EQ(ReadBytes(P("tree/a.txt")), "a\r\n");
  EXPECT_EQ(ReadBytes(P("tree/locked/b.txt")), "b\n");
  EXPECT_EQ(ReadBytes(P("tree/z.txt")), "z\r\n");
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}
#else
std::wstring Wide(const std::string& path) { return WideFromAnsi(path); }

// The same by the ANSI name, beside the wide ones.
using test::ReadWide;
using test::WriteWide;

void WriteWide(const std::string& path, const std::string& bytes) { WriteWide(Wide(path), bytes); }

std::string ReadWide(const std::string& path) { return ReadWide(Wide(path)); }

// Names that Windows changes on the way: a trailing dot or space is dropped
// by the system, so "a.txt." is a.txt.
TEST_F(BadInputTest, TrailingDotsAndSpacesAreDroppedByTheSystem) {
  WriteBytes(P("a.txt"), "a\n");
  WriteBytes(P("b.txt"), "b\n");
  const ProgramResult dropped = RunConverter({P("a.txt."), P("b.txt ")});
  EXPECT_EQ(dropped.exitCode, 0) << dropped.err;
  EXPECT_EQ(ReadBytes(P("a.txt")), "a\r\n");
  EXPECT_EQ(ReadBytes(P("b.txt")), "b\r\n");
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}

// With the \\?\ prefix no name is changed and no length is cut: a name that
// really ends in a dot, and a path longer than 260 bytes, convert, named one
// by one and found by -r. (The ANSI calls stop at 260 bytes even with the
// prefix, and answer "file not found" for the dotted name.)
TEST_F(BadInputTest, TheLongPathPrefixReachesEveryName) {
  const std::string prefixed = "\\\\?\\" + dir.Path();
  const std::string dotted = prefixed + "c.txt.";
  WriteWide(dotted, "c\n");
  const ProgramResult real = RunConverter({dotted});
  EXPECT_EQ(real.exitCode, 0) << real.err;
  EXPECT_EQ(ReadWide(dotted), "c\r\n");
  DeleteFileW(Wide(dotted).c_str());

  // Over 260 bytes, in folders of 100.
  std::vector<std::string> folders;
  std::string folder = prefixed;
  for (int i = 0; folder.size() < 320; ++i) {
    folder += std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr)) << GetLastError();
    folders.push_back(folder);
    folder += "\\";
  }
  const std::string deep = folder + "deep.txt";
  WriteWide(deep, "d\n");
  const ProgramResult longPath = RunConverter({deep});
  EXPECT_EQ(longPath.exitCode, 0) << longPath.err;
  EXPECT_EQ(ReadWide(deep), "d\r\n");

  // The names that -r finds below a prefixed folder keep the prefix.
  const std::string dottedDeep = folder + "e.txt.";
  WriteWide(deep, "d\n");
  WriteWide(dottedDeep, "e\n");
  const ProgramResult tree = RunConverter({"-r", folders.front()});
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_EQ(ReadWide(deep), "d\r\n");
  EXPECT_EQ(ReadWide(dottedDeep), "e\r\n");

  // The scratch folder's own clean-up goes through the ANSI calls too.
  DeleteFileW(Wide(dottedDeep).c_str());
  DeleteFileW(Wide(deep).c_str());
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    RemoveDirectoryW(Wide(*it).c_str());
  }
}

// A name that the ANSI code page cannot write is converted, found by -r or by
// a wildcard, and is not mistaken for the name the code page comes nearest
// to (here e.txt, where "\u00e9" would be taken for "e").
TEST_F(BadInputTest, ANameOutsideTheCodePageIsConvertedAsItself) {
  const std::wstring outside = Wide(dir.Path()) + L"\u00e9.txt";  // no character in code page 932
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r", dir.Path()}, std::vector<std::string>{P("*.txt")}}) {
    SCOPED_TRACE(args.front());
    WriteWide(outside, "x\n");
    WriteBytes(P("e.txt"), "e\n");
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, Summary(2));
    EXPECT_EQ(ReadWide(outside), "x\r\n");
    EXPECT_EQ(ReadBytes(P("e.txt")), "e\r\n");
  }
  DeleteFileW(outside.c_str());
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace lorvex::test
