// lorvex-convert on a disk that fills up for real: the small tmpfs that
// tools/small-disk mounts for ctest (root only). Elsewhere these tests skip.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

#ifdef _WIN32
// ディスクに空きがありません (code 112)
constexpr const char* kDiskFull =
    "\x83\x66\x83\x42\x83\x58\x83\x4E\x82\xC9\x8B\xF3\x82\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1 (code 112)";
#else
constexpr const char* kDiskFull = "No space left on device";
#endif

// The small disk, or empty when it is not mounted.
std::string SmallDisk() {
  const char* host = std::getenv("LORVEX_SMALL_DISK");
  // tools/small-disk leaves this mark on the disk it mounted.
  if (!host || !std::ifstream(FromHostPath(host) + Separator() + "lorvex-small-disk")) return {};
  return FromHostPath(host);
}

TEST(CliDiskFull, AFullDiskLeavesTheFileAndNoTemporaryFile) {
  if (SmallDisk().empty()) {
    GTEST_SKIP() << "the small disk is not mounted (mounting it needs root)";
  }
  ScratchDir small(SmallDisk());
  std::string text;
  while (text.size() < 150 * 1024) text += "0123456789abcdef\n";
  WriteBytes(small / "big.txt", text);
  WriteBytes(small / "ok.txt", "a\n");
  const ProgramResult result = RunConverter({small / "big.txt", small / "ok.txt"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(small / "big.txt", kDiskFull) + Summary(1, 0, 0, 1));
  EXPECT_TRUE(ReadBytes(small / "big.txt") == text);
  EXPECT_EQ(ReadBytes(small / "ok.txt"), "a\r\n");
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"big.txt", "ok.txt"}));
}

#ifndef _WIN32
// A file with two names grows in place: the space for its new size is
// reserved before the first byte is written back, and where it cannot be
// had, the file stays whole under both names.
TEST(CliDiskFull, AWriteBackWithoutRoomLeavesTheFileWhole) {
  if (SmallDisk().empty()) {
    GTEST_SKIP() << "the small disk is not mounted (mounting it needs root)";
  }
  ScratchDir small(SmallDisk());
  // Doubles in size: the converted text fits beside it, its growth does not.
  const std::string text(80 * 1024, '\n');
  WriteBytes(small / "big.txt", text);
  ASSERT_EQ(::link((small / "big.txt").c_str(), (small / "other.txt").c_str()), 0);
  const ProgramResult result = RunConverter({small / "big.txt"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(small / "big.txt", kDiskFull));
  EXPECT_TRUE(ReadBytes(small / "other.txt") == text);
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"big.txt", "other.txt"}));
}
#endif

}  // namespace
}  // namespace lorvex::test
