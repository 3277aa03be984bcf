// lorvex-convert on a disk that fills up for real: the small tmpfs that
// tools/small-disk mounts for ctest (root only). Elsewhere these tests skip.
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

TEST(CliDiskFull, AFullDiskLeavesTheFileAndNoTemporaryFile) {
  const char* host = std::getenv("LORVEX_SMALL_DISK");
  // tools/small-disk leaves this mark on the disk it mounted.
  if (!host || !std::ifstream(FromHostPath(host) + Separator() + "lorvex-small-disk")) {
    GTEST_SKIP() << "the small disk is not mounted (mounting it needs root)";
  }
  ScratchDir small(FromHostPath(host));
  std::string text;
  while (text.size() < 150 * 1024) text += "0123456789abcdef\n";
  WriteBytes(small / "big.txt", text);
  WriteBytes(small / "ok.txt", "a\n");
  const ProgramResult result = RunConverter({small / "big.txt", small / "ok.txt"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(small / "big.txt", kDiskFull));
  EXPECT_TRUE(ReadBytes(small / "big.txt") == text);
  EXPECT_EQ(ReadBytes(small / "ok.txt"), "a\r\n");
  EXPECT_EQ(small.Names(), (std::vector<std::string>{"big.txt", "ok.txt"}));
}

}  // namespace
}  // namespace lorvex::test
