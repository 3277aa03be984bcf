#include "conversion/convert_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/native_system_calls.h"
#include "support/recorded_messages.h"
#include "support/recording_file_system.h"
#include "support/scratch.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace lorvex {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::RecordedMessages;
using test::WriteBytes;

class ConvertFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode() = 0;
    LoadLeadByteSet(*CodePageByName("932"));
  }
  void TearDown() override { LoadLeadByteSet(*CodePageByName("none")); }

  // Converts a file holding `bytes` and answers what the file then holds.
  std::string Convert(const std::string& bytes, std::size_t buffer = kDefaultLineFileBuffer) {
    const std::string path = dir / "a.txt";
    WriteBytes(path, bytes);
    ConvertFile(path, fs, messages, ConvertSettings{buffer});
    return ReadBytes(path);
  }

  std::unique_ptr<SystemCalls> native = MakeNativeSystemCalls();
  test::RecordingFileSystem fs{*native};
  RecordedMessages messages;
  test::ScratchDir dir;
};

struct Case {
  std::string in, out;
};

const Case kConversions[] = {
    {"a\rb\r", "a\r\nb\r\n"},
    {"a\r\nb\r\n", "a\r\nb\r\n"},
    {"a\rb", "a\r\nb\r\n"},
    {"", ""},
    // A Unix file gains no empty line at its end.
    {"a\nb\n", "a\r\nb\r\n"},
    {"a\n", "a\r\n"},
    {"\n", "\r\n"},
    {"\n\r", "\r\n\r\n"},
    {"a\n\r\nb", "a\r\n\r\nb\r\n"},
    {"a\n\x1A", "a\r\n"},
    {"a\n\x1A\x1A\x1A", "a\r\n"},  // SUBs at the very end are dropped
    {"\x82\n", "\x82\n\r\n"},      // that LF is half of a character
    {"\x82\xA0\n", "\x82\xA0\r\n"},
    {"C:\\d\\\x95\x5c\n", "C:\\d\\\x95\x5c\r\n"},  // 表 before the LF
    {"x\r\x82", "x\r\n\x82\r\n"},
};

TEST_F(ConvertFileTest, Conversions) {
  for (const Case& c : kConversions) {
    EXPECT_EQ(Convert(c.in), c.out) << ::testing::PrintToString(c.in);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
  }
}

// How the text is read decides which LF is a line break: UTF-8 has no lead
// bytes, UTF-16 is read in 16-bit units, and a binary file is left alone.
struct KindCase {
  const char* what;
  std::string in, out;
  std::vector<ConversionMessage> shown;
};

const KindCase kKinds[] = {
    // 。 (E3 80 82) ends in 0x82, a Shift-JIS lead byte.
    {"UTF-8 full stops", "\xE3\x80\x82\n\xE3\x80\x82\n", "\xE3\x80\x82\r\n\xE3\x80\x82\r\n", {}},
    // BOM, 能 (E8 83 BD), 表 (E8 A1 A8), no final break
    {"UTF-8 with BOM",
     "\xEF\xBB\xBF\xE8\x83\xBD\n\xE8\xA1\xA8",
     "\xEF\xBB\xBF\xE8\x83\xBD\r\n\xE8\xA1\xA8\r\n",
     {}},
    // 😀 (F0 9F 98 80), é (C3 A9), mixed breaks
    {"UTF-8 emoji and Latin",
     "\xF0\x9F\x98\x80\r\xC3\xA9\n\r\nx",
     "\xF0\x9F\x98\x80\r\n\xC3\xA9\r\n\r\nx\r\n",
     {}},
    // Not UTF-8: Shift-JIS exactly as before, an invalid sequence included.
    {"Shift-JIS", "\x82\xA0\n\x82\n\xFD\n", "\x82\xA0\r\n\x82\n\xFD\r\n", {}},
    {"ASCII", "x\x82", "x\x82\r\n", {}},
    // UTF-16LE: BOM, 日 (U+65E5), LF, CR, U+0A0A, U+0D0A, CR LF
    {"UTF-16LE",
     "\xFF\xFE\xE5\x65\n\0\r\0\n\n\n\r\r\0\n\0"s,
     "\xFF\xFE\xE5\x65\r\0\n\0\r\0\n\0\n\n\n\r\r\0\n\0"s,
     {}},
    {"UTF-16BE", "\xFE\xFF\x65\xE5\0\n\0x"s, "\xFE\xFF\x65\xE5\0\r\0\n\0x\0\r\0\n"s, {}},
    {"UTF-16 end mark", "\xFF\xFEx\0\x1A\0"s, "\xFF\xFEx\0\r\0\n\0"s, {}},
    {"UTF-16 data after end mark",
     "\xFF\xFEx\0\x1A\0y\0"s,
     "\xFF\xFEx\0\x1A\0y\0"s,
     {ConversionMessage::DataAfterEndOfText}},
    {"UTF-16 odd length", "\xFF\xFEx\0\n"s, "\xFF\xFEx\0\n"s, {ConversionMessage::BinaryFile}},
    {"NUL", "a\0b\nc"s, "a\0b\nc"s, {ConversionMessage::BinaryFile}},
    {"NUL after SUB", "PNG\r\n\x1A\n\0"s, "PNG\r\n\x1A\n\0"s, {ConversionMessage::BinaryFile}},
};

TEST_F(ConvertFileTest, TextKinds) {
  for (const KindCase& c : kKinds) {
    for (std::size_t buffer : {std::size_t{1}, kDefaultLineFileBuffer}) {
      messages.shown.clear();
      fs.log.clear();
      EXPECT_EQ(Convert(c.in, buffer), c.out) << c.what;
      EXPECT_EQ(messages.shown, c.shown) << c.what;
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"}) << c.what;
      if (!c.shown.empty()) {
        EXPECT_TRUE(fs.Calls("open create").empty()) << c.what;
      }
    }
  }
}

TEST_F(ConvertFileTest, BufferSizeChangesNothingButTheWrites) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "line\x82\n" + std::to_string(i) + "\n\r";
  const std::string expected = Convert(big);
  for (std::size_t buffer : {1, 2, 127, 255, 64 * 1024}) {
    EXPECT_EQ(Convert(big, buffer), expected) << buffer;
  }
}

// A file without any CR is a single line; it streams through in pieces and
// comes out as the whole-line rules say, in whole buffers.
TEST_F(ConvertFileTest, AHugeSingleLineStreamsWithTheSameWritePattern) {
  std::string in;
  std::string out;
  for (int i = 0; i < 30000; ++i) {
    in +=
        "\x82\n\x95\x5c"
        "abc\n";  // a two-byte character with LF, 表, then a real LF
    out +=
        "\x82\n\x95\x5c"
        "abc\r\n";
  }
  EXPECT_EQ(Convert(in), out);
  const std::vector<std::size_t> writes = fs.writeSizes;
  ASSERT_EQ(writes.size(), (out.size() + 127) / 128);
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) ASSERT_EQ(writes[i], 128u);
  EXPECT_EQ(writes.back(), out.size() % 128 ? out.size() % 128 : 128);
}

TEST_F(ConvertFileTest, DataAfterTheEndMarkLeavesTheFileAsItWas) {
  for (const std::string& in : {"a\x1A"
                                "b"s,
                                "a\r\n\x1A\x1A\r\n"s, "\x1A\x1B"s}) {
    messages.shown.clear();
    EXPECT_EQ(Convert(in), in);
    EXPECT_EQ(messages.shown, std::vector{ConversionMessage::DataAfterEndOfText});
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
  }
}

TEST_F(ConvertFileTest, OrderOfTheReplace) {
  Convert("a\nb");
  const auto& log = fs.log;
  const auto at = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].compare(0, prefix.size(), prefix) == 0) return i;
    }
    ADD_FAILURE() << "no call " << prefix;
    return log.size();
  };
  EXPECT_LT(at("flush"), at("pause 20"));  // durable before destructive
  EXPECT_LT(at("pause 20"), at("delete"));
  EXPECT_LT(at("delete"), at("rename"));
  EXPECT_EQ(fs.Calls("rename"),
            std::vector<std::string>{"rename " + (dir / "newfile.txt") + " " + (dir / "a.txt")});
}

TEST_F(ConvertFileTest, NoFileOfTheUsersIsOverwritten) {
  WriteBytes(dir / "newfile.txt", "mine\n");
  WriteBytes(dir / "newfile1.txt", "mine too\n");
  EXPECT_EQ(Convert("a\n"), "a\r\n");
  EXPECT_EQ(ReadBytes(dir / "newfile.txt"), "mine\n");
  EXPECT_EQ(ReadBytes(dir / "newfile1.txt"), "mine too\n");
  EXPECT_EQ(fs.Calls("open create-new"),
            std::vector<std::string>{"open create-new " + (dir / "newfile2.txt")});
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "newfile.txt", "newfile1.txt"}));
}

TEST_F(ConvertFileTest, AFileNamedNewfileTxtIsConverted) {
  WriteBytes(dir / "newfile.txt", "a\nb");
  ConvertFile(dir / "newfile.txt", fs, messages);
  EXPECT_EQ(ReadBytes(dir / "newfile.txt"), "a\r\nb\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"newfile.txt"});
}

TEST_F(ConvertFileTest, NamesThatAreNoFileAreSkippedSilently) {
  test::MakeDir(dir / "sub");
  for (const std::string& path :
       {dir / "missing.txt", dir / "sub", dir / "nodir" + test::Separator() + "x"}) {
    EXPECT_NO_THROW(ConvertFile(path, fs, messages)) << path;
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"sub"});
}

// The date test that skipped files from before 1980 is gone.
TEST_F(ConvertFileTest, IsPlainFileThereForOldAndReadOnlyFiles) {
  WriteBytes(dir / "old.txt", "x");
  test::MakeOld(dir / "old.txt");
  EXPECT_TRUE(IsPlainFileThere(dir / "old.txt", fs));
  test::SetReadOnly(dir / "old.txt", true);
  EXPECT_TRUE(IsPlainFileThere(dir / "old.txt", fs));
  test::MakeDir(dir / "sub");
  EXPECT_FALSE(IsPlainFileThere(dir / "sub", fs));
  EXPECT_FALSE(IsPlainFileThere(dir / "none", fs));
}

TEST_F(ConvertFileTest, MessagesWhenTheReplaceFails) {
  fs.failDelete = os_error::kAccessDenied;
  EXPECT_EQ(Convert("a\n"), "a\n");
  EXPECT_EQ(messages.shown, std::vector{ConversionMessage::SourceNotDeleted});
  // the converted text waits in the temporary file
  EXPECT_EQ(ReadBytes(dir / "newfile.txt"), "a\r\n");

  messages.shown.clear();
  fs.failDelete = 0;
  fs.failRename = os_error::kAccessDenied;
  const std::string path = dir / "b.txt";
  WriteBytes(path, "b\n");
  ConvertFile(path, fs, messages);
  EXPECT_EQ(messages.shown, std::vector{ConversionMessage::TempNotRenamed});
  EXPECT_EQ(ReadBytes(dir / "newfile1.txt"), "b\r\n");
}

// Whatever step fails, the error leaves with its code, the source is as it
// was and no temporary file is left behind.
TEST_F(ConvertFileTest, FailuresLeaveNoDebris) {
  struct Failure {
    const char* what;
    std::function<void(test::RecordingFileSystem&)> arrange;
    OsError code;
  };
  const Failure failures[] = {
      {"first write", [](auto& f) { f.failWriteAt = 1; }, os_error::kDiskFull},
      {"third write", [](auto& f) { f.failWriteAt = 3; }, os_error::kDiskFull},
      {"last write at close", [](auto& f) { f.failWriteAt = 4; }, os_error::kDiskFull},
      {"short write", [](auto& f) { f.shortWriteAt = 2; }, os_error::kDiskFull},
      {"read", [](auto& f) { f.failReadAt = 2; }, 23},
      {"flush", [](auto& f) { f.failFlush = 5; }, 5},
      {"unknown file type", [](auto& f) { f.unknownFileType = true; }, io_error::kNotOpenForOutput},
  };
  const std::string source = std::string(400, 'x') + "\n";
  for (const Failure& failure : failures) {
    test::RecordingFileSystem faulty(*native);
    failure.arrange(faulty);
    const std::string path = dir / "a.txt";
    WriteBytes(path, source);
    try {
      ConvertFile(path, faulty, messages);
      ADD_FAILURE() << failure.what << ": no error raised";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.Code(), failure.code) << failure.what;
    }
    EXPECT_EQ(ReadBytes(path), source) << failure.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"}) << failure.what;
    EXPECT_EQ(faulty.Calls("open").size(), faulty.Calls("close").size()) << failure.what;
    EXPECT_EQ(IoErrorCode(), 0u);
  }
}

constexpr PathSeparatorBytes kWindowsSeparators{"\\:", "/"};
constexpr PathSeparatorBytes kPosixSeparators{"", "/"};

TEST_F(ConvertFileTest, DirectoryPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"sub/f.txt", "sub/"},  // Win32 takes '/' as a separator too
      {"a\\b/c", "a\\b/"},
      {"a/b\\c", "a/b\\"},
      {"C:\\x\x95/a.txt", "C:\\x\x95/"},  // no character ends in '/'
      {"C:\\data\\a.txt", "C:\\data\\"},
      {"C:a.txt", "C:"},
      {"a.txt", ""},
      {"C:\\d\\\x95\x5c.txt", "C:\\d\\"},         // 表.txt: its 0x5C is no separator
      {"C:\\\x95\x5c\\a.txt", "C:\\\x95\x5c\\"},  // a folder named 表
      {"\\\\server\\share\\a", "\\\\server\\share\\"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(DirectoryPart(path, kWindowsSeparators), expected) << ::testing::PrintToString(path);
  }
  EXPECT_EQ(DirectoryPart("/tmp/x/a.txt", kPosixSeparators), "/tmp/x/");
  // On POSIX only '/' separates, even after a byte that Shift-JIS takes as a
  // lead byte: m語/ in UTF-8 is 6D E8 AA 9E 2F.
  EXPECT_EQ(DirectoryPart("m\xE8\xAA\x9E/f.txt", kPosixSeparators), "m\xE8\xAA\x9E/");
  EXPECT_EQ(DirectoryPart("a\\b", kPosixSeparators), "");
  LoadLeadByteSet(*CodePageByName("none"));
  EXPECT_EQ(DirectoryPart("C:\\d\\\x95\x5c.txt", kWindowsSeparators), "C:\\d\\\x95\x5c");
}

TEST_F(ConvertFileTest, AFolderWhoseNameEndsInTrailByte5CWorks) {
  const std::string folder = dir / "\x95\x5c";  // 表
  test::MakeDir(folder);
  const std::string path = folder + test::Separator() + "a.txt";
  WriteBytes(path, "a\nb\n");
  ConvertFile(path, fs, messages);
  EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
  EXPECT_EQ(
      fs.Calls("open create-new"),
      std::vector<std::string>{"open create-new " + folder + test::Separator() + "newfile.txt"});
}

// Paths are held whole. Where the system refuses a long path (the ANSI calls
// of Windows stop at 259 bytes), its code is raised and nothing is lost.
TEST_F(ConvertFileTest, LongPaths) {
  std::string folder = dir.Path();
#ifdef _WIN32
  const std::size_t folderLength = 250;  // the file fits; "newfile.txt" beside it does not
#else
  const std::size_t folderLength = 300;
#endif
  while (folder.size() < folderLength - 1) {
    folder += std::string(std::min<std::size_t>(40, folderLength - 1 - folder.size()), 'd');
    test::MakeDir(folder);
    folder += test::Separator();
  }
  ASSERT_EQ(folder.size(), folderLength);
  const std::string path = folder + "a.txt";
  WriteBytes(path, "a\nb");
#ifdef _WIN32
  try {
    ConvertFile(path, fs, messages);
    ADD_FAILURE() << "the temporary path was not refused";
  } catch (const EInOutError& error) {
    EXPECT_TRUE(error.Code() == os_error::kFilenameTooLong ||
                error.Code() == os_error::kPathNotFound)
        << error.Code();
  }
  EXPECT_EQ(ReadBytes(path), "a\nb");
#else
  ConvertFile(path, fs, messages);
  EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
#endif
}

#ifndef _WIN32
// A FIFO, a device node or a link to one under a file's name is passed over
// as a missing file would be: nothing blocks, nothing is written to it, and
// the node stays what it was.
TEST_F(ConvertFileTest, OnlyRegularFilesAreOpened) {
  alarm(20);  // a FIFO that blocks would hang the run: end it instead
  const std::string fifo = dir / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "null.txt").c_str()), 0);
  std::vector<std::string> names = {"fifo.txt", "null.txt"};
  if (geteuid() == 0) {  // a node like /dev/null, made here
    ASSERT_EQ(mknod((dir / "dev.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    names.push_back("dev.txt");
  }
  for (const std::string& name : names) {
    ConvertFile(dir / name, fs, messages);
    struct stat st;
    ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(fs.Calls("open").empty());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.Names(), names);
  alarm(0);
}
#endif

}  // namespace
}  // namespace lorvex
