// lorvex-convert run as root over folders that another user can change:
// entries swapped for links after the listing, links into a shared folder,
// locks held by other processes, attributes that cannot be kept, and what
// killed runs left behind. Nothing outside what it was given is touched, and
// no file is left other than its old text or its new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

constexpr unsigned kNobody = 65534;
const std::string kSecret = "root only\nsecret\n";

bool IsRoot() { return ::geteuid() == 0; }

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void Chown(const std::string& path, unsigned user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

// Every regular file below `folder`, with its bytes.
void CollectFiles(const std::string& folder,
                  std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink() && entry.is_regular_file()) {
      files.emplace_back(entry.path().string(), ReadBytes(entry.path().string()));
    }
  }
}

// Holds an flock on a file, as another program would.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~ForeignLock() { Release(); }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class HostileTreeTest : public CliTest {
 protected:
  // A secret of root's outside the tree, and a tree that `kNobody` owns.
  void SetUp() override {
    if (!IsRoot()) GTEST_SKIP() << "playing root and another user needs root";
    MakeDir(P("private"));
    ASSERT_EQ(::chmod(P("private").c_str(), 0700), 0);
    WriteBytes(P("private/secret.txt"), kSecret);
    ASSERT_EQ(::chmod(P("private/secret.txt").c_str(), 0600), 0);
    MakeDir(P("outside"));
    WriteBytes(P("outside/o.txt"), "o\n");
    MakeDir(P("shared"));
    MakeDir(P("shared/sub"));
    WriteBytes(P("shared/a.txt"), "a\n");
    WriteBytes(P("shared/b.txt"), "b\n");
    WriteBytes(P("shared/sub/s.txt"), "s\n");
    MakeDir(P("attacker"));
    for (const char* path :
         {"shared", "shared/sub", "shared/a.txt", "shared/b.txt", "shared/sub/s.txt", "attacker"}) {
      Chown(P(path), kNobody);
    }
    // The dialogue between the tree and the secret goes through the folder
    // above, which must let the other user in.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    secretInode_ = StateOf(P("private/secret.txt")).identity;
  }

  void ExpectSecretUntouched() {
    EXPECT_EQ(ReadBytes(P("private/secret.txt")), kSecret);
    const FileState state = StateOf(P("private/secret.txt"));
    EXPECT_EQ(state.identity, secretInode_);
    EXPECT_EQ(state.mode, 0600u);
    EXPECT_EQ(ReadBytes(P("outside/o.txt")), "o\n");
    // No copy of it anywhere in the tree.
    std::vector<std::pair<std::string, std::string>> files;
    CollectFiles(P("shared"), files);
    for (const auto& [path, bytes] : files) {
      EXPECT_EQ(bytes.find("secret"), std::string::npos) << "a copy of the secret in " << path;
    }
  }

  std::uint64_t secretInode_ = 0;
};

// The other user swaps an entry after the folder was listed, just before the
// program opens it (a library loaded into the program makes that moment
// exact; the swap itself is done by a process of the other user).
TEST_F(HostileTreeTest, AnEntrySwappedAfterTheListingLeadsNowhereOutside) {
#ifndef LORVEX_SWAP_ON_OPEN_PATH
  GTEST_SKIP() << "no preloading under the sanitizers";
#else
  struct Case {
    const char* what;
    const char* name;      // the entry swapped
    std::string replaced;  // by this, made by the other user
    bool folder;
  };
  const Case cases[] = {
      {"a file by a link to root's secret", "a.txt", P("private/secret.txt"), false},
      {"a folder by a link to a folder outside", "sub", P("outside"), true},
      {"a file by a link to a folder outside", "b.txt", P("outside"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string swapped = P("shared/") + c.name;
    const std::string prepared = P("attacker/link");
    ASSERT_EQ(::symlink(c.replaced.c_str(), prepared.c_str()), 0);
    Chown(prepared, kNobody);
    ProgramRun run;
    run.args = {"-r", P("shared")};
    run.environment = {"LD_PRELOAD=" LORVEX_SWAP_ON_OPEN_PATH,
                       std::string("LORVEX_SWAP_NAME=") + c.name, "LORVEX_SWAP_FROM=" + prepared,
                       "LORVEX_SWAP_TO=" + swapped, "LORVEX_SWAP_UID=" + std::to_string(kNobody)};
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Nothing but the summary line: the swapped entry is passed over unsaid.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("lorvex-convert: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find(c.name), std::string::npos) << result.err;
    EXPECT_TRUE(IsLink(swapped)) << "the swap did not happen, or the link was replaced";
    ExpectSecretUntouched();
    // What was not swapped is converted as ever.
    if (std::string(c.name) != "a.txt") {
      EXPECT_EQ(ReadBytes(P("shared/a.txt")), "a\r\n");
    }
    if (!c.folder) {
      EXPECT_EQ(ReadBytes(P("shared/sub/s.txt")), "s\r\n");
      WriteBytes(P("shared/sub/s.txt"), "s\n");
    }
    // Back to a plain tree for the next case.
    ASSERT_EQ(::unlink(swapped.c_str()), 0);
    if (c.folder) {
      // The folder moved aside was not walked either.
      EXPECT_EQ(ReadBytes(swapped + ".away/s.txt"), "s\n");
      ASSERT_EQ(::rename((swapped + ".away").c_str(), swapped.c_str()), 0);
    } else {
      WriteBytes(swapped, "x\n");
    }
    WriteBytes(P("shared/a.txt"), "a\n");
  }
#endif
}

// Without a chosen moment: the other user swaps a file and a link under the
// same name as fast as it can while root converts the tree again and again.
TEST_F(HostileTreeTest, RandomSwapsNeverReachOutside) {
  const std::string name = P("shared/x.txt");
  const pid_t attacker = ::fork();
  if (attacker == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    const std::string link = P("shared/.l"), file = P("shared/.f");
    for (;;) {
      ::symlink(P("private/secret.txt").c_str(), link.c_str());
      ::rename(link.c_str(), name.c_str());
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "x\n", 2);
        ::close(fd);
      }
      ::rename(file.c_str(), name.c_str());
    }
  }
  ASSERT_GT(attacker, 0);
  const int runs = 150;
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    const ProgramResult result = RunConverter({"-q", "-r", P("shared")});
    failed += result.exitCode != 0;
  }
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);
  ExpectSecretUntouched();
  std::printf("%d runs of -r against a swapping user; %d told of a file that changed meanwhile\n",
              runs, failed);
}

// A named link is followed by the system, with the system's protection: in
// a shared sticky folder, root does not follow another user's link.
TEST_F(HostileTreeTest, ANamedLinkIsFollowedWithTheSystemsProtections) {
  std::ifstream protection("/proc/sys/fs/protected_symlinks");
  int on = 0;
  if (!(protection >> on) || on != 1) GTEST_SKIP() << "fs.protected_symlinks is off";
  MakeDir(P("sticky"));
  ASSERT_EQ(::chmod(P("sticky").c_str(), 01777), 0);
  ASSERT_EQ(::symlink(P("private/secret.txt").c_str(), P("sticky/link").c_str()), 0);
  Chown(P("sticky/link"), kNobody);
  const ProgramResult result = RunConverter({P("sticky/link")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("sticky/link"), "Permission denied"));
  ExpectSecretUntouched();
  EXPECT_TRUE(IsLink(P("sticky/link")));
}

// Another program's flock is waited for, but only as long as --lock-timeout
// says; a file that needs no change is not waited for at all.
TEST_F(CliTest, AForeignLockIsWaitedForABoundedTime) {
  WriteBytes(P("held.txt"), "h\n");
  WriteBytes(P("done.txt"), "d\r\n");
  WriteBytes(P("free.txt"), "f\n");
  {
    ForeignLock held(P("held.txt"));
    ForeignLock done(P("done.txt"));
    struct Case {
      std::vector<std::string> options;
      std::string seconds;
    };
    for (const Case& c :
         {Case{{"--lock-timeout", "0.3"}, "0.3"}, Case{{"--lock-timeout", "0"}, "0"}}) {
      std::vector<std::string> args = c.options;
      for (const char* name : {"held.txt", "done.txt", "free.txt"}) args.push_back(P(name));
      const ProgramResult result = RunConverter(args);
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_EQ(result.err, Message(P("held.txt"), "held by another process for more than " +
                                                       c.seconds + " s; left as it is") +
                                Summary(1, 1, 0, 1));
      EXPECT_EQ(ReadBytes(P("held.txt")), "h\n");
      EXPECT_EQ(ReadBytes(P("free.txt")), "f\r\n");
      WriteBytes(P("free.txt"), "f\n");
    }
  }
  // A lock let go while the program waits: the file is converted.
  auto held = std::make_unique<ForeignLock>(P("held.txt"));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held->Release();
  });
  const ProgramResult result = RunConverter({P("held.txt")});
  release.join();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("held.txt")), "h\r\n");
}

// An attribute the user may not set again would be lost with the replace.
TEST_F(HostileTreeTest, AnAttributeThatCannotBeKeptLeavesTheFile) {
  const std::string file = P("shared/a.txt");
  if (::setxattr(file.c_str(), "security.lorvex", "label", 5, 0) != 0) {
    GTEST_SKIP() << "no security attributes here: " << std::strerror(errno);
  }
  ASSERT_EQ(::setxattr(file.c_str(), "user.kept", "1", 1, 0), 0);
  const FileState before = StateOf(file);
  ProgramRun run;
  run.args = {file};
  run.user = kNobody;
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(file,
                                "the extended attribute security.lorvex could not be kept "
                                "(Operation not permitted); left as it is"));
  EXPECT_EQ(ReadBytes(file), "a\n");
  EXPECT_EQ(StateOf(file).identity, before.identity);
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  for (const auto& name : std::filesystem::directory_iterator(P("shared"))) {
    EXPECT_EQ(name.path().filename().string().find(".lorvex-"), std::string::npos);
  }
  // Root may set it, and so converts the file with it.
  const ProgramResult asRoot = RunConverter({file});
  EXPECT_EQ(asRoot.exitCode, 0) << asRoot.err;
  char value[16] = {};
  EXPECT_EQ(::getxattr(file.c_str(), "security.lorvex", value, sizeof value), 5);
  EXPECT_EQ(std::string(value, 5), "label");
}

// A journal that another user made for a file that is not theirs is no
// journal: the file is converted from its own text.
TEST_F(HostileTreeTest, AJournalOfAnotherUserIsNotTrusted) {
  WriteBytes(P("shared/root.txt"), "mine\n");
  ASSERT_EQ(::link(P("shared/root.txt").c_str(), P("shared/root2.txt").c_str()), 0);
  const std::string fake =
      P("shared/.root.txt.lorvex-wb-" + std::to_string(StateOf(P("shared/root.txt")).identity));
  WriteBytes(fake, "forged\r\n");
  Chown(fake, kNobody);
  const ProgramResult result = RunConverter({"-r", P("shared")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("shared/root.txt")), "mine\r\n");
}

// A write beyond the file size limit fails with its own message instead of
// killing the program with its temporary file left.
TEST_F(CliTest, TheFileSizeLimitIsToldAndLeavesNothing) {
  std::string text;
  while (text.size() < 64 * 1024) text += "line of text\n";
  WriteBytes(P("big.txt"), text);
  // The limit is inherited by the program; this test writes nothing big
  // while it is in force.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const ProgramResult result = RunConverter({P("big.txt")});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(result.err, Message(P("big.txt"), "File too large"));
  EXPECT_EQ(ReadBytes(P("big.txt")), text);
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace lorvex::test
