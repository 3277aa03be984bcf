// The write-back of a file with several names, killed at each of its calls
// (a library loaded into the program raises SIGKILL there, a write having
// written half of its bytes), and what the next run does with what the kill
// left: through either name, after a snapshot, after the user changed the
// file, and beside names that only look like this program's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

std::string Lines(std::size_t count, const char* end) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// Big enough that a write-back takes several calls, small enough for many runs.
const std::string kOld = Lines(6000, "\n");
const std::string kNew = Lines(6000, "\r\n");

#ifdef LORVEX_FAIL_CALLS_PATH
constexpr unsigned kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Matching(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) found.push_back(name);
  }
  return found;
}

// Runs the program on `args`, killed at the `nth` call of `kind` on files
// below `under` (never when `nth` is 0); the counts of a whole run in
// `counts` when given.
ProgramResult RunKilled(const std::vector<std::string>& args, const std::string& under,
                        const std::string& kind, int nth,
                        std::map<std::string, int>* counts = nullptr) {
  ProgramRun run;
  run.args = args;
  const std::string countsPath = under.substr(0, under.size() - 1) + ".counts";
  run.environment = {"LD_PRELOAD=" LORVEX_FAIL_CALLS_PATH,
                     "LORVEX_FAIL_UNDER=" + under,
                     "LORVEX_FAIL_KIND=" + kind,
                     "LORVEX_FAIL_NTH=" + std::to_string(nth),
                     "LORVEX_FAIL_SIGNAL=9",
                     "LORVEX_FAIL_COUNTS=" + countsPath};
  const ProgramResult result = RunProgram(run);
  if (counts) {
    std::ifstream in(countsPath);
    std::string name;
    int count;
    while (in >> name >> count) (*counts)[name] = count;
  }
  std::remove(countsPath.c_str());
  return result;
}

// A file "a/f.txt" with a second name "b/g.txt" in another folder.
struct LinkedPair {
  ScratchDir dir;
  std::string a, b, f, g;
  LinkedPair() : a(dir / "a/"), b(dir / "b/"), f(dir / "a/f.txt"), g(dir / "b/g.txt") {
    MakeDir(dir / "a");
    MakeDir(dir / "b");
    WriteBytes(f, kOld);
    EXPECT_EQ(::link(f.c_str(), g.c_str()), 0);
  }
  std::vector<std::string> InA() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(a)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::string Journal() const {
    for (const std::string& name : InA()) {
      if (name.find(".lorvex-wb-") != std::string::npos) return a + name;
    }
    return {};
  }
};

// No line may be lost: the file holds the old text, the new one, or the new
// text up to a point and the old after it.
bool Recoverable(const std::string& text) {
  if (text == kOld || text == kNew) return true;
  std::size_t common = 0;
  while (common < text.size() && common < kNew.size() && text[common] == kNew[common]) ++common;
  for (std::size_t point = common + 1; point-- > 0;) {
    if (text.size() == std::max(kOld.size(), point) &&
        text.compare(point, std::string::npos, kOld, point, std::string::npos) == 0) {
      return true;
    }
  }
  return false;
}

enum class Next { SameName, OtherName, OtherNameAfterSnapshot };

// Every call of the run, killed in turn; then the next run through the name
// the killed run used or through the other one, the latter also after a
// snapshot (cp -al) of the first folder: not a line is lost, and whatever the
// snapshot holds is left alone until it is gone.
TEST(KilledWriteBack, EveryPhaseUnderBothNamesAndWithASnapshot) {
  std::map<std::string, int> counts;
  {
    LinkedPair pair;
    const ProgramResult whole = RunKilled({pair.f}, pair.dir.Path(), "none", 0, &counts);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(ReadBytes(pair.g), kNew);
  }
  int killed = 0, journals = 0, halfWritten = 0;
  for (const char* kind :
       {"open", "read", "write", "flush", "close", "delete", "rename", "meta", "truncate"}) {
    for (int nth = 1; nth <= counts[kind]; ++nth) {
      for (const Next next : {Next::SameName, Next::OtherName, Next::OtherNameAfterSnapshot}) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + ", next run " +
                     (next == Next::SameName    ? "on f"
                      : next == Next::OtherName ? "on g"
                                                : "on g after a snapshot"));
        LinkedPair pair;
        const ProgramResult cut = RunKilled({pair.f}, pair.dir.Path(), kind, nth);
        if (cut.signal != 9) continue;
        ++killed;
        const std::string left = ReadBytes(pair.f);
        ASSERT_TRUE(Recoverable(left)) << "the kill left something else";
        const std::string journal = pair.Journal();
        if (!journal.empty()) ++journals;
        if (left != kOld && left != kNew) {
          ++halfWritten;
          ASSERT_FALSE(journal.empty()) << "half written and no journal";
        }
        const std::string snapshot = pair.dir / "snapshot/";
        if (next == Next::OtherNameAfterSnapshot) {
          MakeDir(snapshot);
          for (const std::string& name : pair.InA()) {
            ASSERT_EQ(::link((pair.a + name).c_str(), (snapshot + name).c_str()), 0);
          }
        }
        const ProgramResult after = RunConverter({next == Next::SameName ? pair.f : pair.g});
        if (next == Next::OtherNameAfterSnapshot && !journal.empty()) {
          EXPECT_NE(after.exitCode, 0);
          EXPECT_NE(after.err.find(Message(pair.g, "the journal " + journal +
                                                       " of an interrupted write-back has another "
                                                       "name (a snapshot?); left as it is until "
                                                       "one of them is removed")),
                    std::string::npos)
              << after.err;
          EXPECT_TRUE(ReadBytes(pair.g) == left) << "the file was touched";
          EXPECT_TRUE(Exists(journal));
          std::filesystem::remove_all(snapshot);
          const ProgramResult again = RunConverter({pair.g});
          EXPECT_EQ(again.exitCode, 0) << again.err;
        } else {
          EXPECT_EQ(after.exitCode, 0) << after.err;
        }
        EXPECT_TRUE(ReadBytes(pair.f) == kNew) << "not converted";
        EXPECT_TRUE(pair.Journal().empty()) << "the journal outlived the write-back";
        // A run in the first folder sweeps what the kill left there.
        std::filesystem::remove_all(snapshot);
        EXPECT_EQ(RunConverter({pair.f}).exitCode, 0);
        EXPECT_EQ(pair.InA(), std::vector<std::string>{"f.txt"});
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(halfWritten, 0) << "no kill landed in the middle of a write-back";
  std::printf("%d kills: %d left a journal, %d a half-written file; none lost a line\n", killed,
              journals, halfWritten);
}

// Kills the run on `pair.f` at the first write that leaves the file half
// written; false when none did.
bool KillHalfWay(LinkedPair& pair) {
  for (int nth = 1; nth < 64; ++nth) {
    WriteBytes(pair.f, kOld);
    const ProgramResult cut = RunKilled({pair.f}, pair.dir.Path(), "write", nth);
    if (cut.signal != 9) return false;
    if (ReadBytes(pair.f) != kOld && !pair.Journal().empty()) return true;
    RunConverter({pair.a});  // sweeps the temporary file
  }
  return false;
}

std::vector<std::string> TemporariesOf(const std::string& folder, const std::string& name) {
  return Matching(folder, "." + name + ".lorvex-");
}

// What a killed run left: temporary files nobody holds are removed, a live
// run's are not, and a write-back it left unfinished is finished from its
// journal before the file is looked at. A check changes nothing and fails a
// file whose write-back is pending.
TEST(KilledWriteBack, TheNextRunFinishesWhatAKilledRunLeft) {
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "-r" : "named files");
    LinkedPair pair;
    ASSERT_TRUE(KillHalfWay(pair));
    const std::string journal = pair.Journal();
    // Two runs on a file in the other folder, killed at their first write:
    // one of them lives on (another process holds its lock).
    const std::string file = pair.b + "a.txt";
    WriteBytes(file, "a\n");
    ASSERT_EQ(RunKilled({file}, pair.dir.Path(), "write", 1).signal, 9);
    const std::vector<std::string> first = TemporariesOf(pair.b, "a.txt");
    ASSERT_EQ(first.size(), 1u);
    const std::string live = pair.b + first[0];
    const int liveRun = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveRun, LOCK_EX), 0);
    ASSERT_EQ(RunKilled({file}, pair.dir.Path(), "write", 1).signal, 9);
    std::string stale;
    for (const std::string& name : TemporariesOf(pair.b, "a.txt")) {
      if (pair.b + name != live) stale = pair.b + name;
    }
    ASSERT_FALSE(stale.empty());

    const std::vector<std::string> operands = recursive ? std::vector<std::string>{pair.dir.Path()}
                                                        : std::vector<std::string>{file, pair.f};
    std::vector<std::string> check = {"--check"};
    if (recursive) check.push_back("-r");
    check.insert(check.end(), operands.begin(), operands.end());
    const ProgramResult checked = RunConverter(check);
    EXPECT_EQ(checked.exitCode, 2);
    EXPECT_NE(
        checked.err.find(Message(pair.f, "the converted text of an interrupted run waits in " +
                                             journal + "; run without --check to finish it")),
        std::string::npos)
        << checked.err;
    EXPECT_TRUE(Exists(stale));
    EXPECT_TRUE(Exists(journal));

    std::vector<std::string> convert;
    if (recursive) convert.push_back("-r");
    convert.insert(convert.end(), operands.begin(), operands.end());
    const ProgramResult result = RunConverter(convert);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find(Message(
                  file, "removed " + stale + ", a temporary file left by an interrupted run")),
              std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find(Message(pair.f, "completed an interrupted write-back from " + journal)),
        std::string::npos)
        << result.err;
    EXPECT_EQ(ReadBytes(file), "a\r\n");
    EXPECT_TRUE(ReadBytes(pair.g) == kNew) << "not converted";
    EXPECT_EQ(StateOf(pair.f).identity, StateOf(pair.g).identity);
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists(journal));
    EXPECT_TRUE(Exists(live)) << "a live run's temporary file was removed";
    ::close(liveRun);
  }
}

// A write-back that a kill left is finished under a lease, as it was begun:
// while another process has the file open, through a name or through the
// folder's sweep, its text stays as the kill left it.
TEST(KilledWriteBack, AFileOpenElsewhereIsNotFinishedUnderIt) {
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "-r" : "named file");
    LinkedPair pair;
    ASSERT_TRUE(KillHalfWay(pair));
    const std::string journal = pair.Journal();
    const std::string left = ReadBytes(pair.f);
    const int reader = ::open(pair.g.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::string> operand =
        recursive ? std::vector<std::string>{"-r", pair.a} : std::vector<std::string>{pair.f};
    std::vector<std::string> args = {"--lock-timeout", "1"};
    args.insert(args.end(), operand.begin(), operand.end());
    const ProgramResult held = RunConverter(args);
    EXPECT_EQ(held.exitCode, 2) << held.err;
    EXPECT_NE(held.err.find(Message(pair.f,
                                    "held by another process for more than 1 s; left as "
                                    "it is")),
              std::string::npos)
        << held.err;
    EXPECT_TRUE(ReadBytes(pair.g) == left) << "written while open elsewhere";
    EXPECT_TRUE(Exists(journal));
    ::close(reader);
    const ProgramResult free = RunConverter(operand);
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_TRUE(ReadBytes(pair.g) == kNew);
    EXPECT_FALSE(Exists(journal));
  }
}

struct LaterChange {
  const char* what;
  void (*change)(const std::string& file);
};

// What someone does to the file after the kill and before the next run: a
// journal is never applied to it, and its converted text is kept aside.
TEST(KilledWriteBack, AStaleJournalNeverOverwritesLaterText) {
  const LaterChange changes[] = {
      {"edited in place", [](const std::string& f) { WriteBytes(f, "mine\n"); }},
      {"appended to",
       [](const std::string& f) {
         std::ofstream(f, std::ios::app | std::ios::binary) << "one more line\n";
       }},
      {"made read-only and edited",
       [](const std::string& f) {
         WriteBytes(f, "mine\n");
         ::chmod(f.c_str(), 0444);
       }},
      {"removed and made anew",
       [](const std::string& f) {
         ::unlink(f.c_str());
         WriteBytes(f, "mine\n");
       }},
  };
  for (const LaterChange& change : changes) {
    for (const bool runOnOther : {false, true}) {
      SCOPED_TRACE(std::string(change.what) + (runOnOther ? ", next run on another file" : ""));
      LinkedPair pair;
      ASSERT_TRUE(KillHalfWay(pair));
      const std::string journal = pair.Journal();
      change.change(pair.f);
      const std::string later = ReadBytes(pair.f);
      WriteBytes(pair.a + "other.txt", "x\n");
      const ProgramResult after = RunConverter({runOnOther ? pair.a + "other.txt" : pair.f});
      const std::string now = ReadBytes(pair.f);
      // Converted as the user's own text, or left as it is: never the journal's.
      EXPECT_TRUE(now == later || now == "mine\r\n" ||
                  now.find("one more line\r\n") != std::string::npos)
          << now.substr(0, 80);
      EXPECT_NE(now, kNew);
      // The converted text of the killed run is not lost either.
      const std::vector<std::string> kept = Matching(pair.a, ".lorvex-kept-");
      if (Exists(journal)) {
        EXPECT_TRUE(kept.empty());
      } else {
        ASSERT_EQ(kept.size(), 1u) << after.err;
        EXPECT_EQ(ReadBytes(pair.a + kept[0]), kNew);
        EXPECT_NE(after.err.find(Message(pair.f,
                                         "changed since a write-back into it was interrupted; "
                                         "that run's converted text is kept in " +
                                             pair.a + kept[0])),
                  std::string::npos)
            << after.err;
      }
    }
  }
}

// Names that only look like this program's, in a folder that everyone may
// write: a user's own file, the old short form, a number too big for a file
// ID, real temporary names that another user owns or that have a second
// name, a foreign file and a link by a file's journal name, a folder. None
// is removed, none fails a run or a check, whatever the mode.
TEST(KilledWriteBack, ANameThatLooksLikeOursIsLeftAlone) {
  if (!IsRoot()) GTEST_SKIP() << "playing another user needs root";
  ScratchDir dir;
  const std::string shared = dir / "shared/";
  MakeDir(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteBytes(shared + "f.txt", "f\n");
  ASSERT_EQ(::link((shared + "f.txt").c_str(), (shared + "f2.txt").c_str()), 0);
  WriteBytes(shared + "plain.txt", "p\n");
  WriteBytes(shared + "x.txt", "x\n");
  std::vector<std::string> planted;
  // Real temporary names, from killed runs.
  std::vector<std::string> temps;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(RunKilled({shared + "x.txt"}, dir.Path(), "write", 1).signal, 9);
    for (const std::string& name : TemporariesOf(shared, "x.txt")) {
      if (temps.empty() || name != temps[0]) temps.push_back(name);
    }
    ASSERT_EQ(temps.size(), i + 1u);
    if (i == 0) {
      ASSERT_EQ(::chown((shared + temps[0]).c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chmod((shared + temps[0]).c_str(), 0), 0);  // and unreadable
    }
  }
  ASSERT_EQ(::link((shared + temps[1]).c_str(), (shared + "another-name").c_str()), 0);
  planted.push_back(shared + temps[0]);
  planted.push_back(shared + temps[1]);
  const auto plant = [&](const std::string& name, const std::string& bytes, unsigned owner) {
    WriteBytes(shared + name, bytes);
    ASSERT_EQ(::chown((shared + name).c_str(), owner, owner), 0);
    planted.push_back(shared + name);
  };
  plant(".settings.lorvex-backup", "mine\n", 0);
  plant(".x.txt.lorvex-Ab12Cd", "short form\n", 0);
  plant(".x.lorvex-wb-99999999999999999999", "too big\n", kNobody);
  plant(".plain.txt.lorvex-wb-" + std::to_string(StateOf(shared + "plain.txt").identity),
        "forged\r\n", kNobody);
  const std::string link =
      shared + ".x.txt.lorvex-wb-" + std::to_string(StateOf(shared + "x.txt").identity);
  ASSERT_EQ(::symlink("f.txt", link.c_str()), 0);
  planted.push_back(link);
  MakeDir(shared + ".d.lorvex-wb-5");
  planted.push_back(shared + ".d.lorvex-wb-5");

  struct Mode {
    std::vector<std::string> args;
    int exitCode;
  };
  const Mode modes[] = {
      {{"--check", "-r", shared}, 1},
      {{"--check", shared + "f.txt", shared + "plain.txt"}, 1},
      {{shared + "f.txt", shared + "plain.txt"}, 0},
      {{"-r", shared}, 0},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.args[0] + " " + mode.args[1]);
    const ProgramResult result = RunConverter(mode.args);
    EXPECT_EQ(result.exitCode, mode.exitCode) << result.err;
    EXPECT_EQ(result.err.find("lorvex-convert: " + shared + "."), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("--check"), std::string::npos) << result.err;
    for (const std::string& path : planted) EXPECT_TRUE(Exists(path)) << path;
  }
  EXPECT_EQ(ReadBytes(shared + "f.txt"), "f\r\n");
  EXPECT_EQ(ReadBytes(shared + "plain.txt"), "p\r\n");

  // A file with two names needs a journal: when another user's file has
  // its name, the journal takes another, and the other user's file stays.
  WriteBytes(shared + "g.txt", "g\n");
  ASSERT_EQ(::link((shared + "g.txt").c_str(), (shared + "g2.txt").c_str()), 0);
  const std::string taken =
      shared + ".g.txt.lorvex-wb-" + std::to_string(StateOf(shared + "g.txt").identity);
  WriteBytes(taken, "theirs\n");
  ASSERT_EQ(::chown(taken.c_str(), kNobody, kNobody), 0);
  const ProgramResult blocked = RunConverter({shared + "g.txt", shared + "x.txt"});
  EXPECT_EQ(blocked.exitCode, 0) << blocked.err;
  EXPECT_EQ(ReadBytes(shared + "g2.txt"), "g\r\n");
  EXPECT_EQ(ReadBytes(taken), "theirs\n");
  EXPECT_EQ(ReadBytes(shared + "x.txt"), "x\r\n");
}

// Another process that has the file open might write while the text is
// written back: the file is waited for as a locked one, then left as it is.
TEST(WriteBack, AFileOpenElsewhereIsWaitedForAndLeft) {
  LinkedPair pair;
  const int reader = ::open(pair.g.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ProgramResult held = RunConverter({"--lock-timeout", "1", pair.f});
  EXPECT_EQ(held.exitCode, 2) << held.err;
  EXPECT_NE(held.err.find(Message(pair.f,
                                  "held by another process for more than 1 s; left as "
                                  "it is")),
            std::string::npos)
      << held.err;
  EXPECT_TRUE(ReadBytes(pair.f) == kOld) << "touched while open elsewhere";
  EXPECT_EQ(pair.InA(), std::vector<std::string>{"f.txt"});
  ::close(reader);
  const ProgramResult free = RunConverter({pair.f});
  EXPECT_EQ(free.exitCode, 0) << free.err;
  EXPECT_TRUE(ReadBytes(pair.g) == kNew);
}

// Writing takes away the set-user-ID and set-group-ID bits (for all but
// root) and security.capability (for all): the write-back gives them back,
// as the rename path keeps them.
TEST(WriteBack, KeepsTheSetIdBitsAndTheCapability) {
  if (!IsRoot()) GTEST_SKIP() << "capabilities and other owners need root";
  // Version 2, CAP_NET_BIND_SERVICE permitted.
  const std::string capability(
      "\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00",
      20);
  for (const unsigned runAs : {0u, kNobody}) {
    SCOPED_TRACE(runAs == 0 ? "as root" : "as the owner");
    LinkedPair pair;
    ASSERT_EQ(::chmod(pair.dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(pair.a.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(pair.f.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(pair.f.c_str(), 06755), 0);
    // Only root may give a file capabilities, on either path.
    const bool capable = runAs == 0;
    if (capable && ::setxattr(pair.f.c_str(), "security.capability", capability.data(),
                              capability.size(), 0) != 0) {
      GTEST_SKIP() << "no capabilities here: " << std::strerror(errno);
    }
    ProgramRun run;
    run.args = {pair.f};
    if (runAs) run.user = runAs;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ReadBytes(pair.f) == kNew);
    struct stat st {};
    ASSERT_EQ(::stat(pair.f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
    EXPECT_EQ(st.st_nlink, 2u);
    if (!capable) continue;
    char value[64];
    const ssize_t length = ::getxattr(pair.f.c_str(), "security.capability", value, sizeof value);
    ASSERT_EQ(length, 20) << std::strerror(errno);
    EXPECT_EQ(std::string(value, 20), capability);
  }
}
#endif

}  // namespace
}  // namespace lorvex::test
