// Tests on a disk that fills up for real: a tiny tmpfs that tools/small-disk
// mounts for ctest. Mounting needs root; without it these tests are skipped,
// and every other test executable runs as any user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "cli/program.h"
#include "conversion/convert_file.h"
#include "platform/native_system_calls.h"
#include "support/recorded_messages.h"
#include "support/scratch.h"

namespace lorvex {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode() = 0;
    LoadLeadByteSet(*CodePageByName("932"));
    const char* host = std::getenv("LORVEX_SMALL_DISK");
    // tools/small-disk leaves this mark on the disk it mounted.
    if (!host ||
        !std::ifstream(test::FromHostPath(host) + test::Separator() + "lorvex-small-disk")) {
      GTEST_SKIP() << "the small disk is not mounted (mounting it needs root)";
    }
    disk = test::FromHostPath(host);
  }
  void TearDown() override { LoadLeadByteSet(*CodePageByName("none")); }

  std::string disk;
  std::unique_ptr<SystemCalls> native = MakeNativeSystemCalls();
  test::RecordedMessages messages;
};

// A disk that fills up during the copy: the source keeps its bytes and the
// partial temporary file goes.
TEST_F(DiskFullTest, ADiskThatFillsUpLeavesTheSourceAndNoTemporaryFile) {
  test::ScratchDir small(disk);
  std::string source;
  while (source.size() < 150 * 1024) source += "0123456789abcdef\n";  // grows by 1/17th
  const std::string path = small / "big.txt";
  WriteBytes(path, source);
  ASSERT_TRUE(ReadBytes(path) == source);
  for (std::size_t buffer : {std::size_t{128}, std::size_t{1000}, std::size_t{64 * 1024}}) {
    try {
      ConvertFile(path, *native, messages, ConvertSettings{buffer});
      ADD_FAILURE() << "the disk did not fill up";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.Code(), os_error::kDiskFull) << buffer;
    }
    EXPECT_TRUE(ReadBytes(path) == source) << "the source changed";
    EXPECT_EQ(small.Names(), std::vector<std::string>{"big.txt"});
  }
}

// Out of inodes, with space to spare: no temporary file can be made. Both
// programs say so and keep the file.
TEST_F(DiskFullTest, NoInodeLeftForTheTemporaryFile) {
  test::ScratchDir small(disk);
  const std::string path = small / "a.txt";
  WriteBytes(path, "a\nb\n");
  int fillers = 0;
  for (; fillers < 100000; ++fillers) {
    std::ofstream filler(small / ("f" + std::to_string(fillers)));
    if (!filler) break;
  }
  ASSERT_LT(fillers, 100000) << "the disk has no limit on inodes";
  try {
    ConvertFile(path, *native, messages);
    ADD_FAILURE() << "the temporary file was made";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), os_error::kDiskFull);
  }
  EXPECT_EQ(ReadBytes(path), "a\nb\n");

  const test::ProgramResult result = test::RunConverter({path});
  EXPECT_EQ(result.exitCode, 2);
#ifdef _WIN32
  EXPECT_NE(result.err.find("(code 112)"), std::string::npos) << result.err;
#else
  EXPECT_EQ(result.err, "lorvex-convert: " + path + ": No space left on device\n");
#endif
  EXPECT_EQ(ReadBytes(path), "a\nb\n");
  for (const std::string& name : small.Names()) {
    EXPECT_TRUE(name == "a.txt" || name[0] == 'f') << "left behind: " << name;
  }
}

}  // namespace
}  // namespace lorvex
