/*
 * Tests reading and writing text line by line through LineFile, on real files in a scratch folder.
 * Calls do not throw when they fail: they leave a code in IoErrorCode, and CheckIoResult turns
 * that code into an EInOutError and sets it back to 0. A test therefore either calls CheckIoResult
 * after a step or reads the code and clears it by hand, or the old code would show up in a later
 * check. The recording file system between LineFile and the system counts reads, lists write sizes
 * and makes chosen calls fail.
 */
#include "conversion/line_file.h"

#include <gtest/gtest.h>

#include "platform/native_system_calls.h"
#include "support/recording_file_system.h"
#include "support/scratch.h"

namespace lorvex {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::WriteBytes;

class LineFileTest : public ::testing::Test {
 protected:
  // The code outlives a test, so each one starts by clearing it.
  void SetUp() override { IoErrorCode() = 0; }

  // Opens, reads to the end and closes as a caller would, raising an error at the first step that
  // fails.
  std::vector<std::string> ReadAllLines(const std::string& bytes) {
    const std::string path = dir / "in.txt";
    WriteBytes(path, bytes);
    LineFile file(fs);
    OpenForReading(file, path);
    CheckIoResult();
    std::vector<std::string> lines;
    for (;;) {
      const bool end = AtEndOfText(file);
      // A failed read also looks like the end of the text, so the code is checked before the
      // answer is believed.
      CheckIoResult();
      if (end) break;
      lines.push_back(ReadLine(file));
      CheckIoResult();
    }
    CloseLineFile(file);
    CheckIoResult();
    return lines;
  }

  // Declared before fs, which refers to it: members are destroyed in reverse order, so the native
  // calls outlive their user.
  std::unique_ptr<SystemCalls> native = MakeNativeSystemCalls();
  test::RecordingFileSystem fs{*native};
  test::ScratchDir dir;
};

// Only a CR ends a line, and an LF is skipped only right after one. So "a\n\rb" gives "a\n" and
// "b", and "a\r\r\nb" has an empty line between its two CRs. A CR at the very end adds no further
// line.
TEST_F(LineFileTest, LinesEndAtCrAndTheTextAtSub) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\rb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}},
      {"a\n\rb", {"a\n", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r", {"a"}},
      {"\x82\rb", {"\x82", "b"}},  // a lead byte does not keep a CR from ending the line
      {"a\rb\x1A"
       "c\r",
       {"a", "b"}},
      {"\x1A"
       "abc",
       {}},
      {"a\r\x1A\n", {"a"}},  // the SUB after a CR is not consumed
      {"a\0b\r"s, {"a\0b"s}},
      {std::string(300, 'x'), {std::string(300, 'x')}},
      {std::string(255, 'x') + "\r" + std::string(510, 'y'),
       {std::string(255, 'x'), std::string(510, 'y')}},
      {std::string(127, 'x') + "\r\n" + "z", {std::string(127, 'x'), "z"}},  // CR | LF at 128
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(LineFileTest, ReadsOneBufferAtATimeAndOnceMoreForTheEnd) {
  // The default buffer is 128 bytes, and one more read that returns nothing marks the end. 129
  // bytes take reads of 128, 1 and 0; 1000 bytes take eight reads with data and the empty one.
  const std::pair<std::size_t, int> cases[] = {{0, 1}, {1, 2}, {128, 2}, {129, 3}, {1000, 9}};
  for (const auto& [size, reads] : cases) {
    fs.readCount = 0;
    ReadAllLines(std::string(size, 'x'));
    EXPECT_EQ(fs.readCount, reads) << size << " bytes";
  }
}

TEST_F(LineFileTest, NothingIsReadPastTheBufferThatHoldsTheSub) {
  fs.readCount = 0;
  ReadAllLines("a\x1A" + std::string(1000, 'x'));
  EXPECT_EQ(fs.readCount, 1);
}

// Lines gather in the buffer, which is written when it is full and once more at closing for the
// rest. 200 bytes and CR LF make 202, written as 128 and 74. With 126 the total is exactly 128,
// and closing must not add an empty write. With 127 the CR ends the first write and the LF is
// alone in the second.
TEST_F(LineFileTest, WritePattern) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::size_t> writes;
  };
  const Case cases[] = {
      {{""}, {2}},
      {{std::string(200, 'x')}, {128, 74}},
      {{std::string(126, 'x')}, {128}},
      {{std::string(127, 'x')}, {128, 1}},
      {{std::string(300, 'x')}, {128, 128, 46}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    fs.writeSizes.clear();
    const std::string path = dir / "out.txt";
    LineFile file(fs);
    OpenForWriting(file, path);
    CheckIoResult();
    std::string expected;
    for (const auto& line : c.lines) {
      WriteLine(file, line);
      CheckIoResult();
      expected += line + "\r\n";
    }
    CloseLineFile(file);
    CheckIoResult();
    // Compared only after closing, because the last partial buffer is written there.
    EXPECT_EQ(fs.writeSizes, c.writes) << c.lines.size() << " lines";
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

// One LineFile passes through closed, reading and writing; in each state the calls that do not fit
// leave their code and do not throw.
TEST_F(LineFileTest, WrongModeCodes) {
  LineFile file(fs);
  CloseLineFile(file);
  EXPECT_EQ(IoErrorCode(), io_error::kFileNotOpen);
  IoErrorCode() = 0;
  WriteLine(file, "x");
  EXPECT_EQ(IoErrorCode(), io_error::kFileNotOpen);
  IoErrorCode() = 0;

  WriteBytes(dir / "in.txt", "abc");
  OpenForReading(file, dir / "in.txt");
  CheckIoResult();
  WriteLine(file, "x");
  EXPECT_EQ(IoErrorCode(), io_error::kNotOpenForOutput);
  IoErrorCode() = 0;
  CloseLineFile(file);

  OpenForWriting(file, dir / "out.txt");
  CheckIoResult();
  EXPECT_TRUE(AtEndOfText(file));  // a wrong-mode read looks like the end
  EXPECT_EQ(IoErrorCode(), io_error::kNotOpenForInput);
  IoErrorCode() = 0;
  EXPECT_EQ(ReadLine(file), "");
  EXPECT_EQ(IoErrorCode(), io_error::kNotOpenForInput);
  IoErrorCode() = 0;
  CloseLineFile(file);
  CheckIoResult();
}

TEST_F(LineFileTest, CheckIoResultRaisesTheLastCodeOnceWithItsText) {
  IoErrorCode() = 5;
  IoErrorCode() = 2;  // the last failure wins
  try {
    CheckIoResult();
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), 2u);
    EXPECT_EQ(error.Message(), IoErrorText(2));
  }
  // Raising the error has cleared the code, so a second check finds nothing to raise.
  EXPECT_EQ(IoErrorCode(), 0u);
  EXPECT_NO_THROW(CheckIoResult());
}

TEST_F(LineFileTest, OpeningAMissingFileLeavesItClosedWithCode2) {
  LineFile file(fs);
  OpenForReading(file, dir / "missing.txt");
  EXPECT_EQ(IoErrorCode(), os_error::kFileNotFound);
  EXPECT_EQ(file.Mode(), LineFileMode::Closed);
  IoErrorCode() = 0;
}

TEST_F(LineFileTest, AFileOfUnknownTypeIsRefusedForWritingWith105) {
  fs.unknownFileType = true;
  LineFile file(fs);
  OpenForWriting(file, dir / "out.txt");
  EXPECT_EQ(IoErrorCode(), io_error::kNotOpenForOutput);
  EXPECT_EQ(file.Mode(), LineFileMode::Closed);
  // The type is looked at after the file has been opened, so a refusal has to close the handle
  // again.
  EXPECT_EQ(fs.Calls("close").size(), 1u);  // the handle did not leak
  IoErrorCode() = 0;
}

TEST_F(LineFileTest, AShortWriteIsADiskFull) {
  fs.shortWriteAt = 1;
  LineFile file(fs);
  OpenForWriting(file, dir / "out.txt");
  CheckIoResult();
  // 202 bytes with the line end overflow the 128-byte buffer, so the short write happens here and
  // not at closing.
  WriteLine(file, std::string(200, 'x'));
  EXPECT_EQ(IoErrorCode(), os_error::kDiskFull);
  IoErrorCode() = 0;
  // Whatever code this close leaves is dropped; only the code of the write matters here.
  CloseLineFile(file);
  IoErrorCode() = 0;
}

TEST_F(LineFileTest, AFailedCloseWriteKeepsTheFileOpenUntilClosedAgain) {
  fs.failWriteAt = 1;
  LineFile file(fs);
  OpenForWriting(file, dir / "out.txt");
  CheckIoResult();
  // Five bytes with the line end fit in the buffer, so this succeeds and the failing first write
  // is left for the close.
  WriteLine(file, "abc");
  CheckIoResult();
  CloseLineFile(file);
  EXPECT_EQ(IoErrorCode(), os_error::kDiskFull);
  IoErrorCode() = 0;
  EXPECT_EQ(file.Mode(), LineFileMode::Output);
  CloseLineFile(file);  // writes nothing more, closes
  CheckIoResult();
  EXPECT_EQ(file.Mode(), LineFileMode::Closed);
  // One entry after two closes shows that the second one did not try the write again.
  EXPECT_EQ(fs.writeSizes.size(), 1u);
}

TEST_F(LineFileTest, AFailedReadLooksLikeTheEndAndLeavesItsCode) {
  fs.failReadAt = 2;
  WriteBytes(dir / "in.txt", std::string(200, 'x'));
  LineFile file(fs);
  OpenForReading(file, dir / "in.txt");
  CheckIoResult();
  // The first read fills 128 bytes and the second fails. ReadLine still returns what it had
  // gathered, so only the code tells a cut line from a whole one.
  EXPECT_EQ(ReadLine(file).size(), 128u);
  EXPECT_EQ(IoErrorCode(), fs.failReadCode);
  IoErrorCode() = 0;
  CloseLineFile(file);
  CheckIoResult();
}

TEST_F(LineFileTest, TheBufferSizeIsASetting) {
  WriteBytes(dir / "in.txt", std::string(5000, 'x'));
  LineFile in(fs, 4096);
  OpenForReading(in, dir / "in.txt");
  EXPECT_EQ(ReadLine(in).size(), 5000u);
  CheckIoResult();
  // Reads of 4096, 904 and 0 bytes; the default buffer would need 41.
  EXPECT_EQ(fs.readCount, 3);
  CloseLineFile(in);
  CheckIoResult();
}

}  // namespace
}  // namespace lorvex
