// How lorvex-convert replaces a file on POSIX: metadata and links kept,
// files it may not replace left alone, temporary files that never outlive
// it, and a file that changes meanwhile not replaced.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "conversion/stream_conversion.h"
#include "files/folder.h"
#include "files/replace.h"

namespace lorvex::test {
namespace {

constexpr unsigned kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

// Lines of 63 bytes and an LF, `megabytes` MiB of them.
std::string BigText(std::size_t megabytes) {
  const std::string line = std::string(63, 'x') + "\n";
  std::string text;
  text.reserve(megabytes << 20);
  while (text.size() < (megabytes << 20)) text += line;
  return text;
}

std::string Converted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Waits until the program has made its temporary file, and stops it there.
// False when it ended before that could be seen.
bool StopWhileTheTemporaryFileExists(const ScratchDir& dir, RunningProgram& program) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!TemporaryFiles(dir).empty()) {
      ::kill(program.Pid(), SIGSTOP);
      return !TemporaryFiles(dir).empty();
    }
  }
  return false;
}

TEST_F(CliTest, PermissionBitsAreKept) {
  for (const unsigned mode : {0755u, 0600u, 0640u, 0604u, 0700u, 02755u, 04755u, 01644u}) {
    SCOPED_TRACE(mode);
    WriteBytes(P("f"), "a\n");
    ASSERT_EQ(::chmod(P("f").c_str(), mode), 0);
    const FileState before = StateOf(P("f"));
    const ProgramResult result = RunConverter({P("f")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(P("f")), "a\r\n");
    const FileState after = StateOf(P("f"));
    EXPECT_EQ(after.mode, mode);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
  }
}

TEST_F(CliTest, OwnerAndGroupAreKept) {
  if (!IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  struct Case {
    unsigned owner;
    unsigned group;
  };
  for (const Case& c : {Case{kNobody, kNobody}, Case{0, kNobody}, Case{kNobody, 0}}) {
    WriteBytes(P("f"), "a\n");
    ASSERT_EQ(::chown(P("f").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(P("f").c_str(), 0664), 0);
    EXPECT_EQ(RunConverter({P("f")}).exitCode, 0);
    EXPECT_EQ(ReadBytes(P("f")), "a\r\n");
    const FileState after = StateOf(P("f"));
    EXPECT_EQ(after.owner, c.owner);
    EXPECT_EQ(after.group, c.group);
    EXPECT_EQ(after.mode, 0664u);
  }
}

TEST_F(CliTest, ASymbolicLinkStaysALinkAndItsTargetIsConverted) {
  MakeDir(P("real"));
  MakeDir(P("links"));
  WriteBytes(P("real/t.txt"), "t\n");
  struct Case {
    const char* link;
    std::string target;
  };
  const Case cases[] = {{"links/absolute", P("real/t.txt")}, {"links/relative", "../real/t.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    WriteBytes(P("real/t.txt"), "t\n");
    ASSERT_EQ(::symlink(c.target.c_str(), P(c.link).c_str()), 0);
    const ProgramResult result = RunConverter({P(c.link)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat st {};
    ASSERT_EQ(::lstat(P(c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(P("real/t.txt")), "t\r\n");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// The converted text is written back into the one file that all the names
// share, so they all see it.
TEST_F(CliTest, HardLinksAreKept) {
  for (const bool keepDate : {false, true}) {
    WriteBytes(P("first"), "a\nb\n");
    ASSERT_EQ(::link(P("first").c_str(), P("second").c_str()), 0);
    MakeOld(P("first"));
    const FileState before = StateOf(P("first"));
    std::vector<std::string> args = {P("second")};
    if (keepDate) args.insert(args.begin(), "-k");
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(P("first")), "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(P("second")), "a\r\nb\r\n");
    const FileState after = StateOf(P("second"));
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(after.modified == before.modified, keepDate);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first", "second"}));
    ::unlink(P("second").c_str());
  }
}

struct NotWritable {
  const char* what;
  bool needsRoot;
  // Prepares `file` in `folder`: answers the user to run as, kAsUs, or
  // kUnsupported when the file system cannot do it.
  int (*prepare)(const std::string& folder, const std::string& file);
  std::string text;
};

constexpr int kAsUs = -1;
constexpr int kUnsupported = -2;
constexpr int kAsNobody = static_cast<int>(kNobody);

int SetFlag(const std::string& file, int flag) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  int flags = 0;
  const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  ((flags = flag ? flags | flag : flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)),
                   ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) ::close(fd);
  return ok ? kAsUs : kUnsupported;
}

// Each of the calls must succeed for the case to make sense.
int Prepared(std::initializer_list<int> results, int user) {
  for (const int result : results) EXPECT_EQ(result, 0);
  return user;
}

// A file the user may not replace is left exactly as it is, and no
// temporary file is made.
TEST_F(CliTest, AFileTheUserMayNotReplaceIsNotTouched) {
  const NotWritable cases[] = {
      {"no write permission", false,
       [](const std::string&, const std::string& file) {
         return Prepared({::chmod(file.c_str(), 0444)}, kAsUs);
       },
       "not writable; left as it is"},
      {"no write permission, as another user", true,
       [](const std::string&, const std::string& file) {
         return Prepared({::chown(file.c_str(), kNobody, kNobody), ::chmod(file.c_str(), 0444)},
                         kAsNobody);
       },
       "not writable; left as it is"},
      {"immutable", true,
       [](const std::string&, const std::string& file) { return SetFlag(file, FS_IMMUTABLE_FL); },
       "immutable or append-only; left as it is"},
      {"append-only", true,
       [](const std::string&, const std::string& file) { return SetFlag(file, FS_APPEND_FL); },
       "immutable or append-only; left as it is"},
      {"someone else's file", true,
       [](const std::string& folder, const std::string& file) {
         return Prepared({::chmod(folder.c_str(), 0777), ::chmod(file.c_str(), 0666)}, kAsNobody);
       },
       "belongs to another user or group; left as it is"},
      {"a folder where no file may be made", true,
       [](const std::string& folder, const std::string& file) {
         return Prepared({::chown(file.c_str(), kNobody, kNobody), ::chmod(folder.c_str(), 0555)},
                         kAsNobody);
       },
       "Permission denied"},
  };
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  for (const NotWritable& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !IsRoot()) continue;
    ScratchDir here(dir.Path());
    ASSERT_EQ(::chmod(here.Path().c_str(), 0755), 0);
    const std::string file = here / "f.txt";
    WriteBytes(file, "a\n");
    const FileState before = StateOf(file);
    const int user = c.prepare(here.Path(), file);
    if (user == kUnsupported) {
      std::printf("[  SKIPPED ] %s: the file system has no such flag\n", c.what);
      continue;
    }
    ProgramRun run;
    run.args = {file};
    if (user >= 0) run.user = static_cast<unsigned>(user);
    const ProgramResult result = RunProgram(run);
    SetFlag(file, 0);
    ::chmod(here.Path().c_str(), 0755);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, Message(file, c.text));
    EXPECT_EQ(ReadBytes(file), "a\n");
    EXPECT_EQ(StateOf(file).identity, before.identity);
    EXPECT_EQ(TemporaryFiles(here), std::vector<std::string>{});
  }
}

// Ended by a signal in the middle of a large file, the program leaves the
// file as it was and no temporary file.
TEST_F(CliTest, ASignalRemovesTheTemporaryFile) {
  const std::string text = BigText(48);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    WriteBytes(P("big.txt"), text);
    ASSERT_EQ(::chmod(P("big.txt").c_str(), 0644), 0);
    ProgramRun run;
    run.args = {P("big.txt")};
    RunningProgram program(run);
    ASSERT_TRUE(StopWhileTheTemporaryFileExists(dir, program)) << "converted too fast to catch";
    // Never wider than the file, even while it is being written.
    EXPECT_EQ(StateOf(P(TemporaryFiles(dir).at(0))).mode & 077, 0u);
    ::kill(program.Pid(), sig);
    ::kill(program.Pid(), SIGCONT);
    const ProgramResult result = program.Wait();
    EXPECT_EQ(result.signal, sig);
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
    EXPECT_TRUE(ReadBytes(P("big.txt")) == text);
  }
}

// With several threads, a signal lands on any of them while files wait for
// their commit and others are being converted: every temporary file goes,
// and each file is whole, as it was or converted.
TEST_F(CliTest, ASignalAmongSeveralThreadsRemovesEveryTemporaryFile) {
  const std::string big = BigText(24);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::vector<std::string> args = {"-j", "3"};
    for (int i = 0; i < 40; ++i) {
      args.push_back(P("f" + std::to_string(i)));
      WriteBytes(args.back(), i % 10 == 5 ? big : "a\nb\n");
    }
    ProgramRun run;
    run.args = args;
    RunningProgram program(run);
    ASSERT_TRUE(StopWhileTheTemporaryFileExists(dir, program)) << "converted too fast to catch";
    ::kill(program.Pid(), sig);
    ::kill(program.Pid(), SIGCONT);
    const ProgramResult result = program.Wait();
    EXPECT_EQ(result.signal, sig);
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
    for (int i = 0; i < 40; ++i) {
      const std::string text = i % 10 == 5 ? big : "a\nb\n";
      const std::string now = ReadBytes(P("f" + std::to_string(i)));
      EXPECT_TRUE(now == text || now == Converted(text)) << i;
    }
  }
}

TEST_F(CliTest, AFileThatChangesDuringItsConversionIsNotReplaced) {
  const std::string text = BigText(32);
  WriteBytes(P("grows.txt"), text);
  ProgramRun run;
  run.args = {P("grows.txt")};
  RunningProgram program(run);
  ASSERT_TRUE(StopWhileTheTemporaryFileExists(dir, program)) << "converted too fast to catch";
  std::ofstream(P("grows.txt"), std::ios::binary | std::ios::app) << "appended\n";
  ::kill(program.Pid(), SIGCONT);
  const ProgramResult result = program.Wait();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("grows.txt"), "changed during the conversion; left as it is"));
  EXPECT_TRUE(ReadBytes(P("grows.txt")) == text + "appended\n");
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// A small file is read in one piece, and the read that would only find its
// end is left out: a file that grows before or after that piece is still
// never replaced.
TEST_F(CliTest, ASmallFileThatGrowsIsNotReplaced) {
  struct Case {
    const char* when;
    bool beforeTheRead;
  };
  for (const Case& c : {Case{"before its read", true}, Case{"after its read", false}}) {
    SCOPED_TRACE(c.when);
    WriteBytes(P("small.txt"), "a\nb\n");
    bool busy = false;
    replace::Failure failure;
    auto file = replace::ReplaceableFile::Open(replace::FileRef::Named(P("small.txt")), false,
                                               false, busy, failure);
    ASSERT_TRUE(file) << replace::SystemErrorText(failure.code);
    const auto grow = [&] {
      std::ofstream(P("small.txt"), std::ios::binary | std::ios::app) << "c\n";
    };
    if (c.beforeTheRead) grow();
    const TextReport report = ConvertStream(file->Source(), file->Sink(), ConvertOptions{});
    ASSERT_EQ(report.outcome, ConversionOutcome::Converted);
    if (!c.beforeTheRead) grow();
    ASSERT_FALSE(file->Finish());
    const std::vector<replace::Failure> results = replace::CommitReplacements({file.get()});
    EXPECT_EQ(results.at(0).what, replace::Refusal::ChangedMeanwhile);
    file.reset();
    EXPECT_EQ(ReadBytes(P("small.txt")), "a\nb\nc\n");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// Killed while the temporary file of `name` exists; the names of this
// program's files in the folder after that.
std::vector<std::string> KilledWhileConverting(const ScratchDir& dir, const std::string& name) {
  ProgramRun run;
  run.args = {dir / name};
  RunningProgram program(run);
  const std::string stem = "." + name + ".lorvex-";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& temp : TemporaryFiles(dir)) seen = seen || temp.rfind(stem, 0) == 0;
  }
  ::kill(program.Pid(), SIGKILL);
  program.Wait();
  return seen ? TemporaryFiles(dir) : std::vector<std::string>{};
}

// A run on named files lists no folder: the leftover of a killed run on a
// name is found by that name, whether the file still needs converting or
// not, and the leftovers of other files wait for a run on them (or on their
// folder with -r).
TEST_F(CliTest, ANamedFileFindsItsOwnLeftoverWithoutListingItsFolder) {
  const std::string text = BigText(24);
  WriteBytes(P("a.txt"), text);
  WriteBytes(P("b.txt"), text);
  const std::vector<std::string> afterA = KilledWhileConverting(dir, "a.txt");
  ASSERT_EQ(afterA.size(), 1u) << "converted too fast to catch";
  const std::vector<std::string> both = KilledWhileConverting(dir, "b.txt");
  ASSERT_EQ(both.size(), 2u) << "converted too fast to catch";
  const std::string leftA = afterA[0];
  const std::string leftB = both[0] == leftA ? both[1] : both[0];
  // b.txt is converted by someone else before the next run.
  WriteBytes(P("b.txt"), Converted(text));

  const ProgramResult a = RunConverter({P("a.txt")});
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(a.err, Message(P("a.txt"), "removed " + P(leftA) +
                                           ", a temporary file left by an interrupted run"));
  EXPECT_TRUE(ReadBytes(P("a.txt")) == Converted(text));
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{leftB});

  const ProgramResult b = RunConverter({P("b.txt")});
  EXPECT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(b.err, Message(P("b.txt"), "removed " + P(leftB) +
                                           ", a temporary file left by an interrupted run"));
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// Two runs on the same file at once: the one that comes second finds the
// file converted.
TEST_F(CliTest, TwoRunsOnOneFileAtOnce) {
  const std::string text = BigText(2);
  const std::string expected = Converted(text);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(P("shared.txt"), text);
    ProgramRun run;
    run.args = {P("shared.txt")};
    RunningProgram first(run);
    RunningProgram second(run);
    const ProgramResult a = first.Wait();
    const ProgramResult b = second.Wait();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_TRUE(ReadBytes(P("shared.txt")) == expected);
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// More files than one batch of replacements holds.
TEST_F(CliTest, ManyFilesAreAllConverted) {
  std::vector<std::string> args;
  for (int i = 0; i < 300; ++i) {
    args.push_back(P("f" + std::to_string(i)));
    WriteBytes(args.back(), "a\nb\n");
  }
  args.push_back(P("missing"));
  const ProgramResult result = RunConverter(args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("missing"), "No such file or directory") + Summary(300, 0, 0, 1));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(ReadBytes(args[i]), "a\r\nb\r\n");
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// One updating line on a terminal, for work over 100 files or 32 MiB.
TEST_F(CliTest, ProgressIsShownOnlyOnATerminal) {
  struct Case {
    const char* what;
    int files;
    std::vector<std::string> options;
    bool terminal;
    bool shown;
  };
  const Case cases[] = {
      {"many files on a terminal", 150, {}, true, true},
      {"with --check", 150, {"--check"}, true, true},
      {"quiet", 150, {"-q"}, true, false},
      {"not a terminal", 150, {}, false, false},
      {"few files", 20, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir here;
    ProgramRun run;
    run.args = c.options;
    for (int i = 0; i < c.files; ++i) {
      run.args.push_back(here / ("f" + std::to_string(i)));
      WriteBytes(run.args.back(), "a\n");
    }
    run.stderrOnTerminal = c.terminal;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, c.options == std::vector<std::string>{"--check"} ? 1 : 0);
    const std::string last = std::to_string(c.files) + " files, ";
    EXPECT_EQ(result.err.find(last) != std::string::npos, c.shown) << result.err;
    // The progress line is redrawn after a CR; a terminal ends every line,
    // the summary's too, with CR LF.
    bool redrawn = false;
    for (std::size_t at = 0; (at = result.err.find('\r', at)) != std::string::npos; ++at) {
      if (at + 1 == result.err.size() || result.err[at + 1] != '\n') redrawn = true;
    }
    EXPECT_EQ(redrawn, c.shown) << result.err;
  }
  // A large file counts too.
  WriteBytes(P("big.txt"), BigText(40));
  ProgramRun run;
  run.args = {"--info", P("big.txt")};
  run.stderrOnTerminal = true;
  EXPECT_NE(RunProgram(run).err.find("1 files, 40.0 MiB"), std::string::npos);
}

}  // namespace
}  // namespace lorvex::test
