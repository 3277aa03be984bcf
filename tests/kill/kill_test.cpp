// Hard kills: a conversion is killed (SIGKILL; TerminateProcess on Windows)
// at random moments, again and again, and after each kill the file under its
// own name must hold either all of its original bytes or all of the
// converted ones: never missing, never cut short, never a mix. A temporary
// file may be left, recognisable by its name, and the next run must not mind
// it.
//
// LORVEX_KILLS sets how many kills each test makes, LORVEX_KILL_MIB the size
// of the file, LORVEX_KILL_DIR the folder (by default /dev/shm where there
// is one, so that the disk is not what is measured).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// A program started with arguments, its output thrown away.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
    std::string line = "\"" + program + "\"";
    for (const std::string& arg : args) line += " \"" + arg + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    nul_ = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = nul_;
    startup.hStdOutput = nul_;
    startup.hStdError = nul_;
    PROCESS_INFORMATION info{};
    // Wine, busy with the processes just killed, now and then answers
    // ERROR_INTERNAL_ERROR; a moment later the same start succeeds.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &info)) {
        error = ERROR_SUCCESS;
        break;
      }
      error = GetLastError();
      if (error != ERROR_INTERNAL_ERROR) break;
      Sleep(100);
    }
    if (error != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot start " << program << ": " << error;
      return;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
#else
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
#endif
  }
  ~Child() {
#ifdef _WIN32
    if (process_) CloseHandle(process_);
    if (nul_ != INVALID_HANDLE_VALUE) CloseHandle(nul_);
#endif
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Kills the program unless it has ended already; true when it was killed.
  bool Kill() {
#ifdef _WIN32
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return false;
    TerminateProcess(process_, 137);
    WaitForSingleObject(process_, INFINITE);
    return true;
#else
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return false;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    return true;
#endif
  }

  int Wait() {
#ifdef _WIN32
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
#else
    if (exitCode_ != -2) return exitCode_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
  HANDLE nul_ = INVALID_HANDLE_VALUE;
#else
  int pid_ = -1;
  int exitCode_ = -2;
#endif
};

// Lines of Shift-JIS text with LF endings, some with a two-byte character
// whose second byte is 0x5C, and a long one: every LF becomes CR LF.
std::string TextBlock() {
  std::string block;
  for (int i = 0; block.size() < 64 * 1024 - 300; ++i) {
    block += "\x93\xfa\x96\x7b\x8c\xea " + std::to_string(i);  // 日本語
    block += i % 7 == 0 ? "\x95\x5c\n" : " text\n";            // 表
    if (i % 97 == 0) block += std::string(200, 'x') + "\n";
  }
  return block;
}

// The file is `block` repeated `times`; it is checked in pieces against the
// repetition.
// `more`: what follows the repeated blocks (a journal's own record) is not
// looked at.
bool HoldsRepeated(const std::string& path, const std::string& block, std::size_t times,
                   std::string& why, bool more = false) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "missing";
    return false;
  }
  std::string expected;
  while (expected.size() < (1u << 20)) expected += block;
  std::vector<char> piece(1u << 20);
  std::size_t at = 0;
  const std::size_t total = block.size() * times;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (more && at + got > total) got = total - at;
    if (got == 0) break;
    if (at + got > total) {
      why = "longer than expected";
      return false;
    }
    const std::size_t offset = at % block.size();
    if (std::memcmp(piece.data(), expected.data() + offset,
                    std::min(got, expected.size() - offset)) != 0) {
      why = "different bytes near offset " + std::to_string(at);
      return false;
    }
    at += got;
  }
  if (at != total) {
    why = "cut short at " + std::to_string(at) + " of " + std::to_string(total) + " bytes";
    return false;
  }
  return true;
}

void WriteRepeated(const std::string& path, const std::string& block, std::size_t times) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < times; ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A folder with room for the file, its temporary file and a leftover, on a
// tmpfs where there is one big enough (a container's /dev/shm may be small).
std::string KillFolder(std::size_t mebibytes) {
  if (const char* dir = std::getenv("LORVEX_KILL_DIR")) return FromHostPath(dir);
  const std::string shm = FromHostPath("/dev/shm");
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(shm, error);
  if (!error && space.available / (1u << 20) > 4 * mebibytes) return shm;
  return std::filesystem::temp_directory_path().string();
}

struct KillSetup {
  std::string program;
  std::vector<std::string> options;  // before the file's name
  // Whether a name is one that the program may leave behind.
  bool (*isLeftover)(const std::string& name);
  // The window program's path deletes the file before it renames the new
  // one, so a kill between the two leaves the text only in the temporary
  // file.
  bool mayBeMissing;
  int kills;
  std::size_t mebibytes;
};

bool CliLeftover(const std::string& name) { return name.rfind(".a.txt.lorvex-", 0) == 0; }
bool WindowLeftover(const std::string& name) {
  return name.rfind("newfile", 0) == 0 && name.size() >= 11 &&
         name.compare(name.size() - 4, 4, ".txt") == 0;
}

void RunKills(const KillSetup& setup) {
  ScratchDir dir(KillFolder(setup.mebibytes));
  const std::string path = dir / "a.txt";
  const std::string block = TextBlock();
  const std::size_t times = setup.mebibytes * (1u << 20) / block.size();
  const auto runArgs = [&](const std::string& file) {
    std::vector<std::string> args = setup.options;
    args.push_back(file);
    return args;
  };

  // What the block becomes, from the program itself: the whole file is the
  // converted block repeated, since each block ends in a line end.
  WriteBytes(dir / "block.txt", block);
  ASSERT_EQ(Child(setup.program, runArgs(dir / "block.txt")).Wait(), 0);
  const std::string converted = ReadBytes(dir / "block.txt");
  ASSERT_NE(converted, block);
  std::remove((dir / "block.txt").c_str());

  // One whole run, for its length.
  WriteRepeated(path, block, times);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(Child(setup.program, runArgs(path)).Wait(), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::string why;
  ASSERT_TRUE(HoldsRepeated(path, converted, times, why)) << why;
  bool original = false;

  std::mt19937 random(20261215);
  // Every other kill falls late in a run, where the text is made durable and
  // put in place. Runs differ in length on a busy machine: the shortest
  // whole run seen sets the range.
  long long shortest = full.count();
  int kills = 0, finished = 0, keptOriginal = 0, keptConverted = 0, missing = 0, leftovers = 0;
  for (int round = 0; kills < setup.kills && round < 4 * setup.kills; ++round) {
    if (!original) {
      WriteRepeated(path, block, times);
      original = true;
    }
    const long long wait =
        round % 2 ? std::uniform_int_distribution<long long>(shortest * 6 / 10, shortest)(random)
                  : std::uniform_int_distribution<long long>(0, shortest)(random);
    Child child(setup.program, runArgs(path));
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    const bool killed = child.Kill();
    if (!killed) {
      ++finished;
      ASSERT_EQ(child.Wait(), 0);
      shortest = std::min(shortest, wait);  // it took less than that
    }
    kills += killed;

    std::string whyOriginal, whyConverted;
    if (HoldsRepeated(path, block, times, whyOriginal)) {
      ++keptOriginal;
    } else if (HoldsRepeated(path, converted, times, whyConverted)) {
      ++keptConverted;
      original = false;
    } else {
      // Only the window program's path may lose the name for a moment, and
      // then the whole text is in its temporary file.
      bool inTemporary = false;
      if (setup.mayBeMissing && whyOriginal == "missing") {
        for (const std::string& name : dir.Names()) {
          std::string ignored;
          inTemporary = inTemporary || (setup.isLeftover(name) &&
                                        HoldsRepeated(dir / name, converted, times, ignored));
        }
      }
      ASSERT_TRUE(inTemporary) << "after kill " << kills << " at round " << round
                               << ", the file is neither the original (" << whyOriginal
                               << ") nor the converted text (" << whyConverted << ")";
      ++missing;
      original = false;
    }
    // Whatever else is there is a temporary file by its name. One is left
    // for the next run to find beside the file; the others go, to keep the
    // memory the folder takes bounded.
    bool keptOne = false;
    for (const std::string& name : dir.Names()) {
      if (name == "a.txt") continue;
      ASSERT_TRUE(setup.isLeftover(name)) << "an unknown file after a kill: " << name;
      if (!keptOne && original) {
        keptOne = true;
        ++leftovers;
        continue;
      }
      std::remove((dir / name).c_str());
    }
  }
  EXPECT_GE(kills, setup.kills) << "the runs ended before most kills";

  // The next run is not disturbed by what an earlier one left.
  if (!original) WriteRepeated(path, block, times);
  ASSERT_EQ(Child(setup.program, runArgs(path)).Wait(), 0);
  EXPECT_TRUE(HoldsRepeated(path, converted, times, why)) << why;

  std::printf(
      "%d kills of %s on %zu MiB (a whole run takes %lld ms): the original %d times, the "
      "converted text %d times, only in the temporary file %d times; a leftover temporary file "
      "beside the next run %d times; %d runs ended before their kill\n",
      kills, setup.program.c_str(), setup.mebibytes, static_cast<long long>(full.count() / 1000),
      keptOriginal, keptConverted, missing, leftovers, finished);
}

TEST(HardKill, CommandLineReplacesAtomically) {
#ifdef _WIN32
  const int kills = EnvInt("LORVEX_KILLS", 50);
#else
  const int kills = EnvInt("LORVEX_KILLS", 200);
#endif
  RunKills({FromHostPath(LORVEX_CONVERT_PATH),
            {"--codepage", "932"},
            &CliLeftover,
            false,
            kills,
            static_cast<std::size_t>(EnvInt("LORVEX_KILL_MIB", 200))});
}

// Several files at once on several threads (-j 3): whatever the moment of
// the kill, each file is its whole original or its whole converted text,
// whatever else is there is a temporary file by its name, and the next run
// converts every file and sweeps the leftovers.
TEST(HardKill, SeveralFilesOnSeveralThreads) {
  const int wanted = EnvInt("LORVEX_JOBS_KILLS", 40);
  ScratchDir dir(KillFolder(64));
  const std::string program = FromHostPath(LORVEX_CONVERT_PATH);
  const std::string block = TextBlock();
  constexpr int kFiles = 24;
  // Small files and large ones, so that some wait for their commit while
  // others are converted.
  const auto timesOf = [](int i) -> std::size_t { return i % 4 == 1 ? 48 : 1; };
  std::vector<std::string> args = {"-j", "3", "--codepage", "932"};
  for (int i = 0; i < kFiles; ++i) args.push_back(dir / ("f" + std::to_string(i) + ".txt"));
  WriteBytes(dir / "block.txt", block);
  ASSERT_EQ(Child(program, {"--codepage", "932", dir / "block.txt"}).Wait(), 0);
  const std::string converted = ReadBytes(dir / "block.txt");
  std::remove((dir / "block.txt").c_str());

  const auto writeAll = [&] {
    for (int i = 0; i < kFiles; ++i) WriteRepeated(args[4 + i], block, timesOf(i));
  };
  writeAll();
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(Child(program, args).Wait(), 0);
  const long long full =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();

  std::mt19937 random(20261216);
  long long shortest = full;
  int kills = 0, convertedFiles = 0;
  for (int round = 0; kills < wanted && round < 4 * wanted; ++round) {
    writeAll();
    for (const std::string& name : dir.Names()) {
      if (name.rfind(".f", 0) == 0) std::remove((dir / name).c_str());
    }
    // Every other kill late in the run, where the batch is committed.
    const long long wait =
        round % 2 ? std::uniform_int_distribution<long long>(shortest * 6 / 10, shortest)(random)
                  : std::uniform_int_distribution<long long>(0, shortest)(random);
    Child child(program, args);
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    const bool killed = child.Kill();
    if (!killed) {
      ASSERT_EQ(child.Wait(), 0);
      shortest = std::min(shortest, wait);
    }
    kills += killed;
    for (int i = 0; i < kFiles; ++i) {
      std::string whyOriginal, whyConverted;
      const bool whole = HoldsRepeated(args[4 + i], block, timesOf(i), whyOriginal) ||
                         HoldsRepeated(args[4 + i], converted, timesOf(i), whyConverted);
      ASSERT_TRUE(whole) << "after kill " << kills << ", " << args[4 + i]
                         << " is neither the original (" << whyOriginal
                         << ") nor the converted text (" << whyConverted << ")";
      std::string ignored;
      convertedFiles += HoldsRepeated(args[4 + i], converted, timesOf(i), ignored);
    }
    for (const std::string& name : dir.Names()) {
      if (name.rfind("f", 0) == 0) continue;
      ASSERT_NE(name.find(".txt.lorvex-"), std::string::npos)
          << "an unknown file after a kill: " << name;
    }
  }
  EXPECT_GE(kills, wanted) << "the runs ended before most kills";
  // The last kill's state, finished by the next run.
  ASSERT_EQ(Child(program, args).Wait(), 0);
  for (int i = 0; i < kFiles; ++i) {
    std::string why;
    EXPECT_TRUE(HoldsRepeated(args[4 + i], converted, timesOf(i), why))
        << args[4 + i] << ": " << why;
  }
  EXPECT_EQ(dir.Names().size(), static_cast<std::size_t>(kFiles));
  std::printf(
      "%d kills of -j 3 over %d files (a whole run takes %lld ms); %d files found converted\n",
      kills, kFiles, full / 1000, convertedFiles);
}

// The file's identity: inode, or file index on Windows; 0 when there is none.
std::uint64_t InodeOf(const std::string& path) {
#ifdef _WIN32
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
#endif
}

bool HardLink(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return CreateHardLinkA(to.c_str(), from.c_str(), nullptr) != 0;
#else
  return ::link(from.c_str(), to.c_str()) == 0;
#endif
}

// A file with a second name is written back in place. A kill in the middle
// of that may leave it half converted for a moment, but only with a journal
// beside it that holds the whole converted text, and the next run finishes
// the write-back from it: whatever the moment, one more run gives the whole
// converted text under both names, and nothing is left behind.
TEST(HardKill, AHardLinkedFileIsFinishedByTheNextRun) {
  const int wanted = EnvInt("LORVEX_LINK_KILLS", 60);
  const std::size_t mebibytes = static_cast<std::size_t>(EnvInt("LORVEX_LINK_KILL_MIB", 32));
  const std::string program = FromHostPath(LORVEX_CONVERT_PATH);
  ScratchDir dir(KillFolder(mebibytes));
  const std::string path = dir / "a.txt";
  const std::string other = dir / "b.txt";
  const std::string block = TextBlock();
  const std::size_t times = mebibytes * (1u << 20) / block.size();
  const std::vector<std::string> args = {"--codepage", "932", path};

  WriteBytes(dir / "block.txt", block);
  ASSERT_EQ(Child(program, {"--codepage", "932", dir / "block.txt"}).Wait(), 0);
  const std::string converted = ReadBytes(dir / "block.txt");
  std::remove((dir / "block.txt").c_str());

  WriteRepeated(path, block, times);
  ASSERT_TRUE(HardLink(path, other));
  const std::uint64_t inode = InodeOf(path);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(Child(program, args).Wait(), 0);
  long long shortest =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();

  std::mt19937 random(20261216);
  int kills = 0, mixed = 0, journals = 0;
  for (int round = 0; kills < wanted && round < 4 * wanted; ++round) {
    // Writing through the name keeps the inode and so both names.
    WriteRepeated(path, block, times);
    // The write-back is the last part of a run.
    const long long wait =
        std::uniform_int_distribution<long long>(shortest * 4 / 10, shortest)(random);
    Child child(program, args);
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    if (!child.Kill()) {
      ASSERT_EQ(child.Wait(), 0);
      shortest = std::min(shortest, wait);
      continue;
    }
    ++kills;
    std::string whyOriginal, whyConverted;
    const bool whole = HoldsRepeated(path, block, times, whyOriginal) ||
                       HoldsRepeated(path, converted, times, whyConverted);
    std::string journal;
    for (const std::string& name : dir.Names()) {
      if (name.rfind(".a.txt.lorvex-wb-", 0) == 0) journal = name;
    }
    if (!journal.empty()) {
      ++journals;
      std::string why;
      ASSERT_TRUE(HoldsRepeated(dir / journal, converted, times, why, true))
          << "the journal " << journal << " is not the converted text: " << why;
    }
    if (!whole) {
      ++mixed;
      ASSERT_FALSE(journal.empty())
          << "after kill " << kills << ", half written and no journal: " << whyConverted;
    }
    ASSERT_EQ(Child(program, args).Wait(), 0) << "the run after kill " << kills;
    std::string why;
    ASSERT_TRUE(HoldsRepeated(path, converted, times, why))
        << "after kill " << kills << ": " << why;
    ASSERT_EQ(InodeOf(path), inode);
    ASSERT_EQ(InodeOf(other), inode);
    for (const std::string& name : dir.Names()) {
      ASSERT_TRUE(name == "a.txt" || name == "b.txt") << "left behind after the next run: " << name;
    }
  }
  EXPECT_GE(kills, wanted) << "the runs ended before most kills";
  std::printf(
      "%d kills of the write-back into a hard-linked %zu MiB file: %d left a journal, %d of "
      "them with the file half written; the next run finished every one\n",
      kills, mebibytes, journals, mixed);
}

// The window program's engine and its delete-then-rename, in a helper
// process, on a smaller file: it goes through 128-byte buffers.
TEST(HardKill, WindowProgramsPathLosesNothing) {
  RunKills({FromHostPath(LORVEX_HELPER_PATH),
            {},
            &WindowLeftover,
            true,
            EnvInt("LORVEX_WINDOW_KILLS", 50),
            static_cast<std::size_t>(EnvInt("LORVEX_WINDOW_KILL_MIB", 8))});
}

}  // namespace
}  // namespace lorvex::test
