// Every call the window program's conversion makes to the file system is
// failed in turn, one run per call, and each run is checked for what the user
// would find: the file's bytes, the folder, the error or message, and a clean
// error state for the next file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

#include "conversion/convert_file.h"
#include "platform/native_system_calls.h"
#include "support/recorded_messages.h"
#include "support/recording_file_system.h"
#include "support/scratch.h"

namespace lorvex {
namespace {

using test::Call;
using test::CallName;
using test::ReadBytes;
using test::WriteBytes;

// One block of text and what it becomes: two-byte characters with and
// without an LF as second byte, lone CRs, CR LF, and lone LFs.
const std::string kBlockIn =
    "\x82\xA0\n"  // あ, then a real LF
    "x\r"
    "y\r\n"
    "\x82\n"        // a two-byte character whose second byte is 0x0A
    "\x95\x5c;\n";  // 表;
const std::string kBlockOut =
    "\x82\xA0\r\n"
    "x\r\n"
    "y\r\n"
    "\x82\n"
    "\x95\x5c;\r\n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Scenario {
  const char* name;
  std::string source;
  std::string converted;  // empty: the file is to stay as it is, with a message
  std::optional<ConversionMessage> leftAlone;
};

// Many buffers' worth of text (and more than one block of the first look at
// the file, for the largest buffer), then end marks that take buffers of
// their own to read past; then the same with data after them, and with a NUL,
// each of which keeps the file as it is.
std::vector<Scenario> ScenariosFor(std::size_t buffer) {
  // About 30 buffers, except for the tiny buffer: its calls are many anyway.
  const std::size_t least = buffer < 16 ? 40 : 200;
  const int blocks = static_cast<int>(std::max(least, 5 * buffer / 2 / kBlockIn.size()));
  const std::string text = Repeat(kBlockIn, blocks);
  const std::string ends(100, '\x1A');
  return {
      {"text", text + "end\n" + ends, Repeat(kBlockOut, blocks) + "end\r\n", std::nullopt},
      {"data after the end mark", text + ends + "tail", "", ConversionMessage::DataAfterEndOfText},
      {"binary", text + std::string(1, '\0'), "", ConversionMessage::BinaryFile},
  };
}

// How a fault lasts: one call only, or every call of its kind from then on
// (a disk that stays full, a share that went away).
enum class Lasting { Once, FromThenOn };

class ConvertFileFaultTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    IoErrorCode() = 0;
    LoadLeadByteSet(*CodePageByName("932"));
  }
  void TearDown() override { LoadLeadByteSet(*CodePageByName("none")); }

  std::unique_ptr<SystemCalls> native = MakeNativeSystemCalls();
};

// The number of calls of each kind in a run without faults.
std::vector<int> CallCounts(SystemCalls& native, const Scenario& scenario, std::size_t buffer) {
  test::ScratchDir dir;
  WriteBytes(dir / "a.txt", scenario.source);
  test::RecordingFileSystem fs(native);
  test::RecordedMessages messages;
  ConvertFile(dir / "a.txt", fs, messages, ConvertSettings{buffer});
  std::vector<int> counts;
  for (Call call : test::kAllCalls) counts.push_back(fs.CallsOf(call));
  return counts;
}

struct RunResult {
  std::optional<EInOutError> error;
  std::vector<ConversionMessage> shown;
};

// Checks one run against what the user must find afterwards. The source keeps
// its bytes until its delete succeeds; a temporary file stays only when a
// message says that it holds the converted text (or when the system refused
// to delete it); every handle is closed and no code is pending.
void CheckRun(const Scenario& scenario, const test::ScratchDir& dir, const RunResult& run,
              OsError injected, Call call, const test::RecordingFileSystem& fs) {
  const std::string path = dir / "a.txt";
  const std::vector<std::string> names = dir.Names();
  EXPECT_EQ(IoErrorCode(), 0u);
  EXPECT_TRUE(fs.OpenHandles().empty()) << fs.OpenHandles().size() << " handles left open";
  // Only the faults count as deletes here: a temporary file the system would
  // not delete has to stay.
  const bool tempDeleteRefused =
      call == Call::Delete && !fs.Calls("delete " + dir / "newfile").empty();

  if (run.error) {
    EXPECT_EQ(run.error->Code(), injected);
    EXPECT_EQ(run.error->Message(), IoErrorText(injected));
    EXPECT_TRUE(run.shown.empty());
    EXPECT_TRUE(ReadBytes(path) == scenario.source) << "the source changed";
    if (!tempDeleteRefused) {
      EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    }
    return;
  }
  if (run.shown.empty()) {
    if (call == Call::FindEntry && fs.Calls("find").size() == 1) {
      // The lookup of the file itself failed: passed over, as a missing file.
      EXPECT_TRUE(ReadBytes(path) == scenario.source);
      EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
      EXPECT_TRUE(fs.Calls("open").empty());
      return;
    }
    // Only a failed lookup of a name for the temporary file may pass unseen:
    // the name is then tried all the same.
    EXPECT_EQ(CallName(call), CallName(Call::FindEntry)) << "a failure was passed over";
    ASSERT_FALSE(scenario.leftAlone) << "no message for a file that is to stay as it is";
    EXPECT_TRUE(ReadBytes(path) == scenario.converted) << "not converted";
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    return;
  }
  ASSERT_EQ(run.shown.size(), 1u);
  switch (run.shown[0]) {
    case ConversionMessage::DataAfterEndOfText:
    case ConversionMessage::BinaryFile:
      EXPECT_EQ(scenario.leftAlone, run.shown[0]);
      // Giving up the copy may ignore a failed close or delete, nothing else.
      EXPECT_TRUE(call == Call::Close || call == Call::Delete || call == Call::FindEntry)
          << "a failed " << CallName(call) << " was passed over";
      EXPECT_TRUE(ReadBytes(path) == scenario.source) << "the source changed";
      if (!tempDeleteRefused) {
        EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
      }
      break;
    case ConversionMessage::SourceNotDeleted:
      EXPECT_EQ(call, Call::Delete);
      EXPECT_TRUE(ReadBytes(path) == scenario.source) << "the source changed";
      EXPECT_EQ(names, (std::vector<std::string>{"a.txt", kTempFileName}));
      EXPECT_TRUE(ReadBytes(dir / kTempFileName) == scenario.converted);
      break;
    case ConversionMessage::TempNotRenamed:
      EXPECT_EQ(call, Call::Rename);
      EXPECT_EQ(names, std::vector<std::string>{kTempFileName});
      EXPECT_TRUE(ReadBytes(dir / kTempFileName) == scenario.converted);
      break;
  }
}

TEST_P(ConvertFileFaultTest, EveryCallFailsInTurn) {
  const std::size_t buffer = GetParam();
  int runs = 0;
  for (const Scenario& scenario : ScenariosFor(buffer)) {
    const std::vector<int> counts = CallCounts(*native, scenario, buffer);
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
      const Call call = test::kAllCalls[kind];
      // A code of its own for each kind, so that the right failure is seen.
      const OsError injected = 1000 + static_cast<OsError>(kind);
      for (Lasting lasting : {Lasting::Once, Lasting::FromThenOn}) {
        for (int nth = 1; nth <= counts[kind]; ++nth) {
          std::ostringstream what;
          what << scenario.name << ", buffer " << buffer << ": " << CallName(call) << " #" << nth
               << (lasting == Lasting::Once ? " fails" : " and every later one fail");
          SCOPED_TRACE(what.str());
          test::ScratchDir dir;
          WriteBytes(dir / "a.txt", scenario.source);
          test::RecordingFileSystem fs(*native);
          if (lasting == Lasting::Once) {
            fs.FailNth(call, nth, injected);
          } else {
            fs.FailFromNth(call, nth, injected);
          }
          test::RecordedMessages messages;
          RunResult run;
          try {
            ConvertFile(dir / "a.txt", fs, messages, ConvertSettings{buffer});
          } catch (const EInOutError& error) {
            run.error = error;
          }
          run.shown = messages.shown;
          CheckRun(scenario, dir, run, injected, call, fs);
          ++runs;
          if (::testing::Test::HasFailure()) {  // one story is enough to read
            std::string calls;
            for (const std::string& line : fs.log) calls += "  " + line + "\n";
            ADD_FAILURE() << "the calls of that run:\n" << calls;
            return;
          }
        }
      }
    }
  }
  std::printf("buffer %zu: %d fault-injection runs\n", buffer, runs);
}

// The buffer of the window program, a tiny one for many more calls, and a
// large one over a file of several large blocks.
INSTANTIATE_TEST_SUITE_P(Buffers, ConvertFileFaultTest, ::testing::Values(128, 7, 65536));

}  // namespace
}  // namespace lorvex
