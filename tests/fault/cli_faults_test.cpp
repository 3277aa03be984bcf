// Every file call that lorvex-convert makes fails in turn: the real program,
// with a library loaded before the C library that fails the Nth call of one
// kind (tests/fault/fail_calls.c), once or from then on, over files of
// several large blocks, a hard-linked file that is written back in place,
// and a file that needs no change. After each run, each file holds all of
// its original bytes or all of the converted ones (or a message says where
// the converted text is kept), no temporary file is left unless a message
// names it, the message is the system's words for the failure, and the
// other files of the run are converted as if nothing had happened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/program.h"
#include "support/scratch.h"

namespace lorvex::test {
namespace {

struct Kind {
  const char* name;
  int error;  // what the failed call gives
};

const Kind kKinds[] = {
    {"open", EMFILE},  {"read", EIO},   {"write", ENOSPC}, {"flush", EDQUOT},   {"close", EIO},
    {"delete", EBUSY}, {"rename", EIO}, {"meta", EPERM},   {"truncate", EFBIG},
};

struct Sample {
  const char* name;
  std::string original;
  std::string converted;
};

std::vector<Sample> Samples() {
  std::string big, bigConverted;
  for (int i = 0; big.size() < 1200 * 1024; ++i) {
    const std::string line =
        "\x93\xfa\x96\x7b\x8c\xea " + std::to_string(i) + " \x95\x5c";  // 日本語 表
    big += line + "\n";
    bigConverted += line + "\r\n";
  }
  return {
      {"big.txt", big, bigConverted},
      {"small.txt", "a\nb", "a\r\nb\r\n"},
      {"done.txt", "x\r\ny\r\n", "x\r\ny\r\n"},  // needs no change: never written
      {"linked.txt", "l\nm\n", "l\r\nm\r\n"},    // has a second name, linked-2.txt
  };
}

std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::map<std::string, int> ReadCounts(const std::string& path) {
  std::map<std::string, int> counts;
  std::ifstream in(path);
  std::string name;
  int count;
  while (in >> name >> count) counts[name] = count;
  return counts;
}

class CliFaultTest : public ::testing::Test {
 protected:
  // Writes the samples, runs the program with the given fault, and checks
  // what the run left. Answers whether the failure was passed over: every
  // file converted and exit code 0.
  bool RunOnce(const Kind* kind, int nth, bool lasting, std::map<std::string, int>* counts) {
    ScratchDir dir;
    const std::vector<Sample> samples = Samples();
    std::vector<std::string> args = {"--codepage", "932"};
    for (const Sample& sample : samples) {
      WriteBytes(dir / sample.name, sample.original);
      args.push_back(dir / sample.name);
    }
    EXPECT_EQ(::link((dir / "linked.txt").c_str(), (dir / "linked-2.txt").c_str()), 0);
    const std::uint64_t doneInode = Inode(dir / "done.txt");
    const std::uint64_t linkedInode = Inode(dir / "linked.txt");

    ProgramRun run;
    run.args = args;
    const std::string countsPath = dir.Path().substr(0, dir.Path().size() - 1) + ".counts";
    run.environment = {"LD_PRELOAD=" LORVEX_FAIL_CALLS_PATH, "LORVEX_FAIL_UNDER=" + dir.Path(),
                       "LORVEX_FAIL_COUNTS=" + countsPath};
    if (kind) {
      run.environment.push_back(std::string("LORVEX_FAIL_KIND=") + kind->name);
      run.environment.push_back("LORVEX_FAIL_NTH=" + std::to_string(nth));
      run.environment.push_back(std::string("LORVEX_FAIL_LASTING=") + (lasting ? "1" : "0"));
      run.environment.push_back("LORVEX_FAIL_ERRNO=" + std::to_string(kind->error));
    }
    const ProgramResult result = RunProgram(run);
    if (counts) *counts = ReadCounts(countsPath);
    std::remove(countsPath.c_str());

    const std::string err = result.err;
    std::vector<std::string> names = dir.Names();
    bool allConverted = true;
    for (const Sample& sample : samples) {
      SCOPED_TRACE(sample.name);
      const std::string path = dir / sample.name;
      const std::string now = ReadBytes(path);
      const bool mentioned = err.find(path + ": ") != std::string::npos;
      if (now == sample.converted) continue;
      allConverted = false;
      if (now == sample.original) {
        EXPECT_TRUE(mentioned) << "left as it was without a word";
        continue;
      }
      // Written back in place and cut short: the message must name a file
      // that holds the whole converted text.
      bool kept = false;
      for (const std::string& name : names) {
        if (name != sample.name && err.find(name) != std::string::npos &&
            ReadBytes(dir / name) == sample.converted) {
          kept = true;
        }
      }
      EXPECT_TRUE(kept) << "neither the original nor the converted text, and no message "
                           "names a copy of the converted text:\n"
                        << err;
    }
    EXPECT_EQ(Inode(dir / "done.txt"), doneInode) << "a file that needed no change was written";
    EXPECT_EQ(Inode(dir / "linked.txt"), linkedInode) << "a hard link was split";
    EXPECT_EQ(ReadBytes(dir / "linked.txt"), ReadBytes(dir / "linked-2.txt"));

    // Anything else in the folder is named by a message.
    for (const std::string& name : names) {
      bool known = name == "linked-2.txt";
      for (const Sample& sample : samples) known = known || name == sample.name;
      if (!known) {
        EXPECT_NE(err.find(name), std::string::npos) << "left behind without a word: " << name;
      }
    }
    if (allConverted && result.exitCode == 0) {
      // Only a failed close may pass unseen: what was written has been made
      // durable (and checked) before, and what was read is read.
      if (kind && std::strcmp(kind->name, "close") != 0) {
        ADD_FAILURE() << "a failed " << kind->name << " was passed over";
      }
      return true;
    }
    EXPECT_EQ(result.exitCode, 2) << err;
    // The failure is told in the system's words.
    if (kind) {
      EXPECT_NE(err.find(std::strerror(kind->error)), std::string::npos)
          << "no \"" << std::strerror(kind->error) << "\" in:\n"
          << err;
    }
    return false;
  }
};

TEST_F(CliFaultTest, ATemporaryFileThatCannotBeDeletedIsTold) {
  // The only delete of a good run: the temporary file after the converted
  // text was written back into the hard-linked file. Every file is
  // converted, yet the run fails and names what it left behind.
  const Kind refused{"delete", EBUSY};
  EXPECT_FALSE(RunOnce(&refused, 1, false, nullptr));
}

TEST_F(CliFaultTest, EveryFileCallFailsInTurn) {
  std::map<std::string, int> counts;
  ASSERT_TRUE(RunOnce(nullptr, 0, false, &counts));
  int runs = 0;
  std::ostringstream passedOver;
  for (const Kind& kind : kKinds) {
    for (bool lasting : {false, true}) {
      for (int nth = 1; nth <= counts[kind.name]; ++nth) {
        SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(nth) +
                     (lasting ? " and every later one fail" : " fails"));
        if (RunOnce(&kind, nth, lasting, nullptr)) {
          passedOver << " " << kind.name << "#" << nth << (lasting ? "+" : "");
        }
        ++runs;
        if (HasFailure()) return;
      }
    }
  }
  std::string calls;
  for (const auto& [name, count] : counts) calls += " " + name + " " + std::to_string(count);
  std::printf("%d fault-injection runs of lorvex-convert; calls in a run:%s\n", runs,
              calls.c_str());
  std::printf("failures passed over (the run converted every file):%s\n",
              passedOver.str().empty() ? " none" : passedOver.str().c_str());
}

}  // namespace
}  // namespace lorvex::test
