// The write-back of a file with several names, killed at each of its calls
// (a library loaded into the program raises SIGKILL there, a write having
// written half of its bytes), and what the next run does with what the kill
// left: through either name, after a snapshot, after the user changed the
// file, and beside names that only look like this program's.
#include <fcntl.h>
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

constexpr unsigned kNobody = 65534;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Lines(std::size_t count, const char* end) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// Big enough that a write-back takes several calls, small enough for many runs.
const std::string kOld = Lines(6000, "\n");
const std::string kNew = Lines(6000, "\r\n");

std::vector<std::string> Matching(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) found.push_back(name);
  }
  return found;
}

#ifdef LORVEX_FAIL_CALLS_PATH
// Runs the program on `args`, killed at the `nth` call of `kind` on files
// below `under` (never when `nth` is 0); the counts of a whole run in
// `counts` when given.
ProgramResult RunKilled(const std::vector<std::string>& args, const std::string& under,
                        const std::string& kind, int nth,
                        std::map<std::string, int>* counts = nullptr) {
  ProgramRun run;
  run.args = args;
  const std::string countsPath = under.substr(0, under.size() - 1) + ".counts";
  run.environment = {"LD_PRELOAD=" LORVEX_FAIL_CALLS_PATH, "LORVEX_FAIL_UNDER=" + under,
                     "LORVEX_FAIL_KIND=" + kind, "LORVEX_FAIL_NTH=" + std::to_string(nth),
                     "LORVEX_FAIL_SIGNAL=9", "LORVEX_FAIL_COUNTS=" + countsPath};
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
  for (const char* kind : {"open", "read", "write", "flush", "close", "delete", "rename", "meta",
                           "truncate"}) {
    for (int nth = 1; nth <= counts[kind]; ++nth) {
      for (const Next next : {Next::SameName, Next::OtherName, Next::OtherNameAfterSnapshot}) {
        SCOPED_TRACE(std::string(kind) + " #" + std::to_string(nth) + ", next run " +
                     (next == Next::SameName ? "on f" : next == Next::OtherName ? "on g" : "on g after a snapshot"));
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
#endif

}  // namespace
}  // namespace lorvex::test
