// Every file call that lorvex-convert makes fails in turn: the real program,
// with a library loaded before the C library (tests/fault/fail_calls.c) or,
// on Windows, a build of it whose imports of the file calls are redirected
// (tests/fault/fail_calls_win32.cpp), that fails the Nth call of one kind,
// once or from then on, over files of
// several large blocks, a hard-linked file that is written back in place,
// and a file that needs no change. After each run, each file holds all of
// its original bytes or all of the converted ones (or a message says where
// the converted text is kept), no temporary file is left unless a message
// names it, the message is the system's words for the failure, and the
// other files of the run are converted as if nothing had happened.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/program.h"
#include "support/scratch.h"
#ifdef _WIN32
#include "support/links.h"
#endif

namespace lorvex::test {
namespace {

struct Kind {
  const char* name;
  int error;  // what the failed call gives
};

#ifdef _WIN32
const Kind kKinds[] = {
    {"open", ERROR_TOO_MANY_OPEN_FILES}, {"read", ERROR_READ_FAULT},
    {"write", ERROR_DISK_FULL},          {"flush", ERROR_WRITE_FAULT},
    {"close", ERROR_INVALID_HANDLE},     {"delete", ERROR_SHARING_VIOLATION},
    {"rename", ERROR_ACCESS_DENIED},     {"replace", ERROR_UNABLE_TO_REMOVE_REPLACED},
    {"meta", ERROR_ACCESS_DENIED},       {"truncate", ERROR_DISK_FULL},
};

std::uint64_t Inode(const std::string& path) {
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

bool Link(const std::string& from, const std::string& to) {
  return CreateHardLinkA(to.c_str(), from.c_str(), nullptr);
}

// The string table's text comes with the code: "... (code 112)".
std::string ErrorWords(int error) { return std::to_string(error) + ")"; }
#else
const Kind kKinds[] = {
    {"open", EMFILE},  {"read", EIO},   {"write", ENOSPC}, {"flush", EDQUOT},   {"close", EIO},
    {"delete", EBUSY}, {"rename", EIO}, {"meta", EPERM},   {"truncate", EFBIG}, {"hint", EIO},
};

std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

std::string ErrorWords(int error) { return std::strerror(error); }
#endif

struct Sample {
  const char* name;
  std::string original;
  std::string converted;
};

std::vector<Sample> Samples(std::size_t bigSize) {
  std::string big, bigConverted;
  for (int i = 0; big.size() < bigSize; ++i) {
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
    const std::vector<Sample> samples = Samples(bigSize_);
    std::vector<std::string> args = {"--codepage", "932"};
    for (const Sample& sample : samples) {
      WriteBytes(dir / sample.name, sample.original);
      args.push_back(dir / sample.name);
    }
    EXPECT_TRUE(Link(dir / "linked.txt", dir / "linked-2.txt"));
    const std::uint64_t doneInode = Inode(dir / "done.txt");
    const std::uint64_t linkedInode = Inode(dir / "linked.txt");

    ProgramRun run;
    run.args = args;
    const std::string countsPath = dir.Path().substr(0, dir.Path().size() - 1) + ".counts";
    run.environment = {"LORVEX_FAIL_UNDER=" + dir.Path(), "LORVEX_FAIL_COUNTS=" + countsPath};
#ifndef _WIN32
    run.environment.push_back("LD_PRELOAD=" LORVEX_FAIL_CALLS_PATH);
#endif
    if (kind) {
      run.environment.push_back(std::string("LORVEX_FAIL_KIND=") + kind->name);
      run.environment.push_back("LORVEX_FAIL_NTH=" + std::to_string(nth));
      run.environment.push_back(std::string("LORVEX_FAIL_LASTING=") + (lasting ? "1" : "0"));
      run.environment.push_back("LORVEX_FAIL_ERROR=" + std::to_string(kind->error));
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
      // Only a failed close or hint may pass unseen: what was written has
      // been made durable (and checked) before, what was read is read, and
      // advice to the kernel changes no byte.
      if (kind && std::strcmp(kind->name, "close") != 0 && std::strcmp(kind->name, "hint") != 0) {
        ADD_FAILURE() << "a failed " << kind->name << " was passed over";
      }
      return true;
    }
    EXPECT_EQ(result.exitCode, 2) << err;
    // The failure is told in the system's words.
    if (kind) {
      EXPECT_NE(err.find(ErrorWords(kind->error)), std::string::npos)
          << "no \"" << ErrorWords(kind->error) << "\" in:\n"
          << err;
    }
    return false;
  }

  // Large enough for the write-back of the temporary file to be started
  // early, more than once.
  std::size_t bigSize_ = 1200 * 1024;
};

// Every call of each kind, or under emulation every few of them:
// LORVEX_FAULT_STRIDE.
int Stride() {
  const char* stride = std::getenv("LORVEX_FAULT_STRIDE");
  return stride && std::atoi(stride) > 1 ? std::atoi(stride) : 1;
}

TEST_F(CliFaultTest, ATemporaryFileThatCannotBeDeletedIsTold) {
  // The only delete of a good run: the temporary file after the converted
  // text was written back into the hard-linked file. Every file is
  // converted, yet the run fails and names what it left behind.
#ifdef _WIN32
  const Kind refused{"delete", ERROR_SHARING_VIOLATION};
#else
  const Kind refused{"delete", EBUSY};
#endif
  EXPECT_FALSE(RunOnce(&refused, 1, false, nullptr));
}

TEST_F(CliFaultTest, EveryFileCallFailsInTurn) {
  std::map<std::string, int> counts;
  ASSERT_TRUE(RunOnce(nullptr, 0, false, &counts));
  int runs = 0;
  std::ostringstream passedOver;
  for (const Kind& kind : kKinds) {
    for (bool lasting : {false, true}) {
      for (int nth = 1; nth <= counts[kind.name]; nth += Stride()) {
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

#ifndef _WIN32
TEST_F(CliFaultTest, AFailedHintOnALargeFileLosesNothing) {
  bigSize_ = 20u << 20;
  const Kind hint{"hint", EIO};
  std::map<std::string, int> counts;
  ASSERT_TRUE(RunOnce(nullptr, 0, false, &counts));
  // The read-ahead advice and at least two early write-backs.
  ASSERT_GE(counts["hint"], 3);
  for (bool lasting : {false, true}) {
    for (int nth = 1; nth <= counts["hint"]; ++nth) {
      SCOPED_TRACE("hint #" + std::to_string(nth) +
                   (lasting ? " and every later one fail" : " fails"));
      EXPECT_TRUE(RunOnce(&hint, nth, lasting, nullptr));
      if (HasFailure()) return;
    }
  }
}
#endif

#ifdef _WIN32
// An entry of a tree swapped for a link after its folder was listed and just
// before the entry is opened: the link is passed over without a word, what it
// leads to is not touched, and it stays a link.
TEST(CliSwapTest, AnEntrySwappedForALinkIsPassedOver) {
  struct Case {
    const char* entry;
    const char* target;
    const char* inside;  // a file the entry had, and the target has, below it
  };
  const Case cases[] = {
      {"a.txt", "outside\\o.txt", ""},
      {"sub", "outside\\folder", "\\f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ScratchDir dir;
    MakeDir(dir / "outside");
    MakeDir(dir / "outside\\folder");
    WriteBytes(dir / "outside\\o.txt", "o\n");
    WriteBytes(dir / "outside\\folder\\f.txt", "f\n");
    MakeDir(dir / "tree");
    MakeDir(dir / "tree\\sub");
    WriteBytes(dir / "tree\\a.txt", "a\n");
    WriteBytes(dir / "tree\\sub\\f.txt", "s\n");
    WriteBytes(dir / "tree\\z.txt", "z\n");
    ProgramRun run;
    run.args = {"-r", dir / "tree"};
    run.environment = {std::string("LORVEX_SWAP_NAME=") + c.entry,
                       "LORVEX_SWAP_TARGET=" + dir / c.target};
    const ProgramResult result = RunProgram(run);
    const std::string swapped = dir / "tree\\" + c.entry;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The run's summary alone: 変換 2 件 (2 converted), in Shift-JIS.
    EXPECT_EQ(result.err, "lorvex-convert: \x95\xCF\x8A\xB7 2 \x8C\x8F\n");
    EXPECT_EQ(ReadBytes(dir / "outside\\o.txt"), "o\n");
    EXPECT_EQ(ReadBytes(dir / "outside\\folder\\f.txt"), "f\n");
    EXPECT_EQ(ReadBytes(dir / "tree\\z.txt"), "z\r\n");
    EXPECT_EQ(Inode(swapped + c.inside), Inode(dir / c.target + c.inside)) << "no longer a link";
    EXPECT_NE(Inode(swapped + ".aside" + c.inside), 0u) << "not swapped";
    RemoveLink(swapped);
  }
}
#endif

}  // namespace
}  // namespace lorvex::test
