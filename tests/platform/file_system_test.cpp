// The machine's own file system: the codes the user will see, and how the
// replace behaves on this system.
#include <gtest/gtest.h>

#include "conversion/convert_file.h"
#include "conversion/line_file.h"
#include "platform/native_system_calls.h"
#include "support/recorded_messages.h"
#include "support/scratch.h"
#include "texts/conversion_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lorvex {
namespace {

using test::ReadBytes;
using test::RecordedMessages;
using test::WriteBytes;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode() = 0;
    UseSystemIoErrorTexts();
    LoadLeadByteSet(fs->AnsiCodePage());
  }
  std::unique_ptr<SystemCalls> fs = MakeNativeSystemCalls(*CodePageByName("932"));
  test::ScratchDir dir;
  const char sep = test::Separator();
};

TEST_F(FileSystemTest, OpenErrorCodes) {
  WriteBytes(dir / "file", "x");
  test::MakeDir(dir / "folder");
  struct Case {
    std::string path;
    OpenIntent intent;
    OsError code;
  };
  const Case cases[] = {
      {dir / "missing.txt", OpenIntent::Read, os_error::kFileNotFound},
      {dir / "nodir" + sep + "a.txt", OpenIntent::Read,
#ifdef _WIN32
       os_error::kPathNotFound},
#else
       os_error::kFileNotFound},  // POSIX cannot tell a missing folder from a missing file
#endif
      {dir / "file" + sep + "a.txt", OpenIntent::Read,
#ifdef _WIN32
       os_error::kPathNotFound},
#else
       os_error::kPathNotFound},  // ENOTDIR
#endif
      {dir / "folder", OpenIntent::Read, os_error::kAccessDenied},
      {dir / "file", OpenIntent::CreateNew, os_error::kFileExists},
      {dir / "nodir" + sep + "a.txt", OpenIntent::CreateAlways,
#ifdef _WIN32
       os_error::kPathNotFound},
#else
       os_error::kFileNotFound},
#endif
  };
  for (const Case& c : cases) {
    FileHandle handle = kNoFileHandle;
    EXPECT_EQ(fs->Open(c.path, c.intent, handle), c.code) << c.path;
  }
}

TEST_F(FileSystemTest, RenameNeverReplaces) {
  WriteBytes(dir / "a", "a");
  WriteBytes(dir / "b", "b");
  EXPECT_NE(fs->Rename(dir / "a", dir / "b"), os_error::kNone);
  EXPECT_EQ(ReadBytes(dir / "b"), "b");
  EXPECT_EQ(fs->Rename(dir / "a", dir / "c"), os_error::kNone);
  EXPECT_EQ(ReadBytes(dir / "c"), "a");
}

TEST_F(FileSystemTest, FindEntryTellsFoldersAndMissingNames) {
  test::MakeDir(dir / "folder");
  WriteBytes(dir / "file", "x");
  DirectoryEntry entry;
  ASSERT_EQ(fs->FindEntry(dir / "folder", entry), os_error::kNone);
  EXPECT_TRUE(entry.IsDirectory());
  ASSERT_EQ(fs->FindEntry(dir / "file", entry), os_error::kNone);
  EXPECT_FALSE(entry.IsDirectory());
  EXPECT_EQ(fs->FindEntry(dir / "missing", entry), os_error::kFileNotFound);
}

TEST_F(FileSystemTest, TheMissingFileTextIsTheSystemsOwn) {
  LineFile file(*fs);
  OpenForReading(file, dir / "missing.txt");
  try {
    CheckIoResult();
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), 2u);
#ifdef _WIN32
    EXPECT_EQ(
        error.Message(),
        "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1");  // ﾌｧｲﾙが見つかりません
#else
    EXPECT_EQ(error.Message(), "File not found");
#endif
  }
}

#ifdef _WIN32

TEST_F(FileSystemTest, LeadBytesComeFromTheAnsiCodePage) {
  const CodePageInfo info = fs->AnsiCodePage();
  ASSERT_TRUE(info.doubleByteSystem) << "run with LANG=ja_JP.UTF-8";
  const LeadByteSet leads = LeadBytesFrom(info);
  for (unsigned b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(leads.Contains(static_cast<std::uint8_t>(b)), lead) << std::hex << b;
  }
}

TEST_F(FileSystemTest, TextsOfTheStringTable) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {5,
       "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA"
       "\x82\xDC\x82\xB5\x82\xBD"},   // ﾌｧｲﾙへのｱｸｾｽが拒否されました
      {32, "I/O \xB4\xD7\xB0 (32)"},  // I/O ｴﾗｰ (32)
      {112, "I/O \xB4\xD7\xB0 (112)"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(IoErrorText(code), text) << code;
  // A code with a text of its own that the table lacks would be told in English.
  for (const NamedIoError& named : kNamedIoErrors) {
    EXPECT_NE(IoErrorText(named.code), named.english) << named.code;
  }
  EXPECT_EQ(ConversionMessageText(ConversionMessage::SourceNotDeleted),
            "\x8C\xB3\x83t\x83@\x83"
            "C\x83\x8B\x82\xCC\x8D\xED\x8F\x9C\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82"
            "\xBD");  // 元ファイルの削除に失敗しました
}

// Another program holds the file open without sharing it.
TEST_F(FileSystemTest, ALockedFileGivesSharingViolation32) {
  const std::string path = dir / "locked.txt";
  WriteBytes(path, "a\n");
  const HANDLE holder =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RecordedMessages messages;
  try {
    ConvertFile(path, *fs, messages);
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), os_error::kSharingViolation);
    EXPECT_EQ(error.Message(), "I/O \xB4\xD7\xB0 (32)");
  }
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(path), "a\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"locked.txt"});
}

TEST_F(FileSystemTest, AReadOnlyFileIsNotDeletedAndTheMessageIsShown) {
  const std::string path = dir / "ro.txt";
  WriteBytes(path, "a\n");
  test::SetReadOnly(path, true);
  RecordedMessages messages;
  ConvertFile(path, *fs, messages);
  EXPECT_EQ(messages.shown, std::vector{ConversionMessage::SourceNotDeleted});
  EXPECT_EQ(ReadBytes(path), "a\n");
}

TEST_F(FileSystemTest, WildcardsAreNoFileName) {
  WriteBytes(dir / "a.txt", "x");
  DirectoryEntry entry;
  EXPECT_EQ(fs->FindEntry(dir / "*.txt", entry), os_error::kInvalidName);
  EXPECT_FALSE(IsPlainFileThere(dir / "?.txt", *fs));
}

// Device names are devices in every folder, whatever the extension or case;
// they are never looked up, let alone opened.
TEST_F(FileSystemTest, ReservedDeviceNamesAreNoFiles) {
  LoadLeadByteSet(fs->AnsiCodePage());
  const std::pair<std::string, bool> cases[] = {
      {"aux.txt", true},
      {"COM1.txt", true},
      {"nul", true},
      {"NUL.tar.gz", true},
      {"con", true},
      {"Prn.log", true},
      {"lpt9", true},
      {"com0.txt", false},
      {"console", false},
      {"auxx.txt", false},
      {"my aux.txt", false},
      {"nul .txt", true},
      {"\x95\x5c"
       "aux.txt",
       false},  // 表aux.txt: its 0x5C is no separator
  };
  for (const auto& [name, device] : cases) {
    if (!device) WriteBytes(dir / name, "a\n");
    DirectoryEntry entry;
    EXPECT_EQ(fs->FindEntry(dir / name, entry), os_error::kNone) << name;
    EXPECT_EQ(entry.IsRegularFile(), !device) << name;
    EXPECT_EQ(IsPlainFileThere(dir / name, *fs), !device) << name;
  }
  LoadLeadByteSet(*CodePageByName("none"));
}

// Win32 takes '/' for a separator: the temporary file goes beside the file.
TEST_F(FileSystemTest, ForwardSlashesKeepTheTemporaryFileBeside) {
  test::MakeDir(dir / "sub");
  std::string path = dir.Path() + "sub/f.txt";
  WriteBytes(path, "a\n");
  test::SetReadOnly(path, true);  // keeps the temporary file where it was made
  RecordedMessages messages;
  ConvertFile(path, *fs, messages);
  test::SetReadOnly(path, false);
  EXPECT_EQ(messages.shown, std::vector{ConversionMessage::SourceNotDeleted});
  EXPECT_EQ(ReadBytes(dir / "sub\\newfile.txt"), "a\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"sub"});
}

#else

TEST_F(FileSystemTest, TheCodePageIsTheOneNamed) {
  EXPECT_TRUE(MakeNativeSystemCalls(*CodePageByName("932"))->AnsiCodePage().doubleByteSystem);
  EXPECT_FALSE(MakeNativeSystemCalls(*CodePageByName("none"))->AnsiCodePage().doubleByteSystem);
}

TEST_F(FileSystemTest, AFullDeviceIsADiskFull) {
  FileHandle handle = kNoFileHandle;
  ASSERT_EQ(fs->Open("/dev/full", OpenIntent::CreateAlways, handle), os_error::kNone);
  std::size_t written = 0;
  EXPECT_EQ(fs->Write(handle, "abc", 3, written), os_error::kDiskFull);
  fs->Close(handle);
}

#endif

}  // namespace
}  // namespace lorvex
