// What lorvex-convert does on Windows only: wildcards, ReplaceFileA, the
// read-only attribute, links and junctions, files that other processes hold,
// and what interrupted runs left.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "files/journal_win32.h"
#include "support/links.h"

namespace lorvex::test {
namespace {

// 一致するファイルがありません
constexpr const char* kNoMatch =
    "\x88\xEA\x92\x76\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1";

// フォルダへのリンクはたどりません
constexpr const char* kLinkToFolder =
    "\x83t\x83H\x83\x8B\x83_\x82\xD6\x82\xCC\x83\x8A\x83\x93\x83N\x82\xCD\x82\xBD\x82\xC7\x82"
    "\xE8\x82\xDC\x82\xB9\x82\xF1";
// ほかのプロセスが %1 秒を超えて使用しているため、変更しませんでした
constexpr const char* kLocked =
    "\x82\xD9\x82\xA9\x82\xCC\x83v\x83\x8D\x83Z\x83X\x82\xAA %1 \x95\x62\x82\xF0\x92\xB4\x82"
    "\xA6\x82\xC4\x8Eg\x97p\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x82\xBD\x82\xDF\x81\x41\x95\xCF"
    "\x8DX\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// 中断された実行が残した一時ファイル %1 を削除しました
constexpr const char* kStaleRemoved =
    "\x92\x86\x92\x66\x82\xB3\x82\xEA\x82\xBD\x8E\xC0\x8Ds\x82\xAA\x8E\x63\x82\xB5\x82\xBD"
    "\x88\xEA\x8E\x9E\x83t\x83@\x83\x43\x83\x8B %1 \x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC"
    "\x82\xB5\x82\xBD";
// 中断されていた書き戻しを %1 から完了しました
constexpr const char* kWriteBackCompleted =
    "\x92\x86\x92\x66\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xBD\x8F\x91\x82\xAB\x96\xDF\x82"
    "\xB5\x82\xF0 %1 \x82\xA9\x82\xE7\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 中断された変換のテキストが %1 に残っています。--check なしで実行すると完了します
constexpr const char* kWriteBackPending =
    "\x92\x86\x92\x66\x82\xB3\x82\xEA\x82\xBD\x95\xCF\x8A\xB7\x82\xCC\x83\x65\x83L\x83X\x83"
    "g\x82\xAA %1 \x82\xC9\x8E\x63\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42--check \x82"
    "\xC8\x82\xB5\x82\xC5\x8E\xC0\x8Ds\x82\xB7\x82\xE9\x82\xC6\x8A\xAE\x97\xB9\x82\xB5\x82"
    "\xDC\x82\xB7";
// 中断された書き戻しの後に変更されています。その実行の変換後のテキストは %1 に残しています
constexpr const char* kWriteBackKept =
    "\x92\x86\x92"
    "f\x82\xB3\x82\xEA\x82\xBD\x8F\x91\x82\xAB\x96\xDF\x82\xB5\x82\xCC\x8C\xE3\x82\xC9\x95\xCF"
    "\x8DX\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
    "B\x82\xBB\x82\xCC\x8E\xC0\x8Ds\x82\xCC\x95\xCF\x8A\xB7\x8C\xE3\x82\xCC\x83"
    "e\x83L\x83X\x83g\x82\xCD %1 \x82\xC9\x8E"
    "c\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
// 中断された書き戻しのジャーナル %1 に別の名前があります
// (スナップショット?)。どちらかが削除されるまで変更しません
constexpr const char* kJournalLinked =
    "\x92\x86\x92"
    "f\x82\xB3\x82\xEA\x82\xBD\x8F\x91\x82\xAB\x96\xDF\x82\xB5\x82\xCC\x83W\x83\x83\x81[\x83i"
    "\x83\x8B %1 \x82\xC9\x95\xCA\x82\xCC\x96\xBC\x91O\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7 "
    "(\x83X\x83i\x83"
    "b\x83v\x83V\x83\x87\x83"
    "b\x83g?)\x81"
    "B\x82\xC7\x82\xBF\x82\xE7\x82\xA9\x82\xAA\x8D\xED\x8F\x9C\x82\xB3\x82\xEA\x82\xE9\x82\xDC"
    "\x82\xC5\x95\xCF\x8DX\x82\xB5\x82\xDC\x82\xB9\x82\xF1";

// A text of the string table with its %1.
std::string Filled(const std::string& text, const std::string& value) {
  std::string filled = text;
  filled.replace(filled.find("%1"), 2, value);
  return filled;
}

std::uint64_t Identity(const std::string& path) { return StateOf(path).identity; }

// Writes `bytes` into the file at `path` itself: it keeps its identity and
// its other names.
void Overwrite(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
}

// What a write-back killed once its journal was made leaves: the journal of
// the file `name` in `here`, as the file is now, holding `text`, made as
// the program makes it. Its path.
std::string MakeJournal(const ScratchDir& here, const std::string& name, const std::string& text) {
  const std::string file = here / name;
  const std::string journal = here / ("." + name + ".lorvex-wb-" + std::to_string(Identity(file)));
  WriteBytes(journal, text);
  HANDLE j = CreateFileA(journal.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  HANDLE f = CreateFileA(file.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(j != INVALID_HANDLE_VALUE && f != INVALID_HANDLE_VALUE &&
              GetFileInformationByHandle(f, &info));
  EXPECT_FALSE(replace::WriteJournalRecord(j, text.size(), f, info, false));
  CloseHandle(j);
  CloseHandle(f);
  return journal;
}

// The entries of `here` whose names begin with `prefix`.
std::vector<std::string> Named(const ScratchDir& here, const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((here / (prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::string Lines(int count, const char* end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

TEST_F(CliTest, WildcardsAreExpandedByTheProgram) {
  struct Case {
    std::string pattern;
    std::vector<const char*> converted;
    int exitCode;
  };
  const Case cases[] = {
      {"*.txt", {"a.txt", "b.txt"}, 0},
      {"?.dat", {"c.dat"}, 0},
      {"sub\\*", {"sub\\d.txt"}, 0},
      {"s*\\d.txt", {}, 2},  // only the last part of a path is expanded
      {"*.none", {}, 2},
      {".a*", {}, 2},  // matches only a temporary file, which is nobody's text
  };
  const std::vector<const char*> all = {"a.txt", "b.txt", "c.dat", "sub\\d.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ScratchDir here;
    MakeDir(here / "sub");
    for (const char* name : all) WriteBytes(here / name, "x\n");
    const std::string temporary = here / TemporaryNameOf("a.txt");
    WriteBytes(temporary, "x\n");
    const HeldAsLive live(temporary);
    ProgramRun run;
    run.workingFolder = here.Path();
    run.args = {c.pattern};
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    for (const char* name : all) {
      const bool converted =
          std::find(c.converted.begin(), c.converted.end(), std::string(name)) != c.converted.end();
      EXPECT_EQ(ReadBytes(here / name), converted ? "x\r\n" : "x\n") << name;
    }
    EXPECT_EQ(ReadBytes(temporary), "x\n");
  }
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"*.none"};
  EXPECT_EQ(RunProgram(run).err, Message("*.none", kNoMatch));
}

// ReplaceFileA gives the new file the old one's attributes and creation
// time; only the text changes.
TEST_F(CliTest, ReplacingKeepsAttributesAndCreationTime) {
  WriteBytes(P("f.txt"), "a\n");
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(P("f.txt").c_str(), attributes));
  FILETIME createdTime{};
  {
    const HANDLE h = CreateFileA(P("f.txt").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME when{2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&when, &createdTime);
    ASSERT_TRUE(SetFileTime(h, &createdTime, nullptr, nullptr));
    CloseHandle(h);
  }
  const FileState before = StateOf(P("f.txt"));
  const std::uint64_t created =
      (std::uint64_t{createdTime.dwHighDateTime} << 32) | createdTime.dwLowDateTime;
  const ProgramResult result = RunConverter({P("f.txt")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("f.txt")), "a\r\n");
  const FileState after = StateOf(P("f.txt"));
  EXPECT_EQ(after.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), attributes);
  // Wine keeps no creation time of its own on Linux file systems.
  if (before.created == created) {
    EXPECT_EQ(after.created, before.created);
  }
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

TEST_F(CliTest, AReadOnlyFileIsNotTouched) {
  WriteBytes(P("f.txt"), "a\n");
  SetReadOnly(P("f.txt"), true);
  const ProgramResult result = RunConverter({P("f.txt")});
  SetReadOnly(P("f.txt"), false);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, Message(P("f.txt"), SystemWords().readOnly));
  EXPECT_EQ(ReadBytes(P("f.txt")), "a\n");
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// A link named on the command line: a link to a file converts the file and
// stays a link, and so does a link in the leading part of a path; a link to
// a folder, or a junction, is refused with or without a separator after it,
// -r or not.
TEST_F(CliTest, ALinkOperandConvertsWhatItLeadsTo) {
  MakeDir(P("outside"));
  MakeDir(P("outside\\folder"));
  MakeDir(P("here"));
  WriteBytes(P("outside\\t.txt"), "t\n");
  Links links;
  ASSERT_TRUE(links.File(P("here\\to-file"), P("outside\\t.txt")));
  ASSERT_TRUE(links.Folder(P("here\\to-folder"), P("outside\\folder")));
  ASSERT_TRUE(links.Junction(P("here\\junction"), P("outside\\folder")));
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool convertsT;  // outside\t.txt, reached through to-file
    bool convertsF;  // outside\folder\f.txt, through a link in the leading part
  };
  const Case cases[] = {
      {{P("here\\to-file")}, "", true, false},
      {{"-r", P("here\\to-file")}, "", true, false},
      {{P("here\\to-folder\\f.txt")}, "", false, true},
      {{P("here\\junction\\f.txt")}, "", false, true},
      {{"-r", P("here\\to-folder")}, Message(P("here\\to-folder"), kLinkToFolder), false, false},
      {{"-r", P("here\\to-folder\\")},
       Message(P("here\\to-folder\\"), kLinkToFolder),
       false,
       false},
      {{P("here\\to-folder")}, Message(P("here\\to-folder"), kLinkToFolder), false, false},
      {{"-r", P("here\\junction")}, Message(P("here\\junction"), kLinkToFolder), false, false},
      {{"-r", P("here\\junction\\")}, Message(P("here\\junction\\"), kLinkToFolder), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    WriteBytes(P("outside\\t.txt"), "t\n");
    WriteBytes(P("outside\\folder\\f.txt"), "f\n");
    const ProgramResult result = RunConverter(c.args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitCode, c.err.empty() ? 0 : 2);
    EXPECT_EQ(ReadBytes(P("outside\\t.txt")), c.convertsT ? "t\r\n" : "t\n");
    EXPECT_EQ(ReadBytes(P("outside\\folder\\f.txt")), c.convertsF ? "f\r\n" : "f\n");
    // Still links, to what they led to.
    EXPECT_EQ(Identity(P("here\\to-file")), Identity(P("outside\\t.txt")));
    EXPECT_EQ(Identity(P("here\\to-folder\\f.txt")), Identity(P("outside\\folder\\f.txt")));
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// Inside a tree, links to files and folders and junctions are passed over
// without a word: nothing outside the tree is touched, and no link becomes a
// copy.
TEST_F(CliTest, RecursivePassesOverLinksAndJunctions) {
  MakeDir(P("outside"));
  MakeDir(P("outside\\folder"));
  WriteBytes(P("outside\\o.txt"), "o\n");
  WriteBytes(P("outside\\folder\\f.txt"), "f\n");
  MakeDir(P("tree"));
  MakeDir(P("tree\\sub"));
  WriteBytes(P("tree\\t.txt"), "t\n");
  WriteBytes(P("tree\\sub\\s.txt"), "s\n");
  Links links;
  const std::vector<std::string> made = {"tree\\to-file", "tree\\sub\\to-file", "tree\\to-folder",
                                         "tree\\junction"};
  ASSERT_TRUE(links.File(P(made[0]), P("outside\\o.txt")));
  ASSERT_TRUE(links.File(P(made[1]), P("outside\\o.txt")));
  ASSERT_TRUE(links.Folder(P(made[2]), P("outside\\folder")));
  ASSERT_TRUE(links.Junction(P(made[3]), P("outside\\folder")));

  const ProgramResult result = RunConverter({"-r", P("tree")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, Summary(2));
  EXPECT_EQ(ReadBytes(P("tree\\t.txt")), "t\r\n");
  EXPECT_EQ(ReadBytes(P("tree\\sub\\s.txt")), "s\r\n");
  EXPECT_EQ(ReadBytes(P("outside\\o.txt")), "o\n");
  EXPECT_EQ(ReadBytes(P("outside\\folder\\f.txt")), "f\n");
  EXPECT_EQ(Identity(P(made[0])), Identity(P("outside\\o.txt")));
  EXPECT_EQ(Identity(P(made[1])), Identity(P("outside\\o.txt")));
  EXPECT_EQ(Identity(P(made[2]) + "\\f.txt"), Identity(P("outside\\folder\\f.txt")));
  EXPECT_EQ(Identity(P(made[3]) + "\\f.txt"), Identity(P("outside\\folder\\f.txt")));
}

// A file that another process holds: a file that needs no change is never
// waited for while it can be read; one that must be written is waited for,
// for --lock-timeout at most, and then left as it is with a message, and the
// run goes on.
TEST_F(CliTest, AFileAnotherProcessHoldsIsWaitedForABoundedTime) {
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    const char* text;
    const char* timeout;
    bool letGo;   // the holder closes the file half a second into the run
    bool locked;  // told and left as it is; otherwise converted or unchanged
  };
  const Case cases[] = {
      {"alone, needs a change", GENERIC_READ, 0, "a\n", "1", false, true},
      {"alone, needs none: cannot even be read", GENERIC_READ, 0, "a\r\n", "1", false, true},
      {"no writers, needs a change", GENERIC_READ, FILE_SHARE_READ, "a\n", "1", false, true},
      {"a writer, needs a change", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "a\n", "1",
       false, true},
      // Waiting would end in a message, after 60 s.
      {"no writers, needs none", GENERIC_READ, FILE_SHARE_READ, "a\r\n", "60", false, false},
      {"a writer, needs none", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "a\r\n", "60",
       false, false},
      {"alone, let go while waited for", GENERIC_READ, 0, "a\n", "60", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(P("held.txt"), c.text);
    WriteBytes(P("next.txt"), "n\n");
    HANDLE holder =
        CreateFileA(P("held.txt").c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread letGo;
    if (c.letGo) {
      letGo = std::thread([&holder] {
        Sleep(500);
        CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
      });
    }
    const ProgramResult result =
        RunConverter({"--lock-timeout", c.timeout, P("held.txt"), P("next.txt")});
    if (letGo.joinable()) letGo.join();
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (c.locked) {
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_EQ(result.err,
                Message(P("held.txt"), Filled(kLocked, c.timeout)) + Summary(1, 0, 0, 1));
      EXPECT_EQ(ReadBytes(P("held.txt")), c.text);
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      // Only the summary line: next.txt is converted once, then unchanged.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.err.rfind("lorvex-convert: ", 0), 0u) << result.err;
      EXPECT_EQ(result.err.find("held.txt"), std::string::npos) << result.err;
      EXPECT_EQ(ReadBytes(P("held.txt")), "a\r\n");
    }
    EXPECT_EQ(ReadBytes(P("next.txt")), "n\r\n");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// Two runs on one file at once: each waits for the other where it must, and
// the file ends converted, with no temporary file and no message.
TEST_F(CliTest, TwoRunsOnOneFileAtOnce) {
  std::string text;
  for (int i = 0; text.size() < (16u << 20); ++i) text += "line " + std::to_string(i) + "\n";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(P("f.txt"), text);
    ProgramResult results[2];
    std::thread second([&] { results[1] = RunConverter({"--lock-timeout", "60", P("f.txt")}); });
    results[0] = RunConverter({"--lock-timeout", "60", P("f.txt")});
    second.join();
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.err, "");
    }
    const std::string now = ReadBytes(P("f.txt"));
    EXPECT_EQ(now.size(), text.size() + std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(now.substr(0, 14), "line 0\r\nline 1");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

// A temporary file that no live run holds is stale: a run that converts
// removes it from the folders it walks and the folders of the files it is
// given, and says so; --check changes nothing, and a live one stays.
TEST_F(CliTest, StaleTemporaryFilesAreRemovedWithANote) {
  const std::string top = P("f");
  const std::string sub = top + "\\sub";
  const std::string staleTop = top + "\\" + TemporaryNameOf("a.txt");
  const std::string staleSub = sub + "\\" + TemporaryNameOf("b.txt");
  const std::string live = top + "\\" + TemporaryNameOf("c.txt");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> removed;
    std::string err;
  };
  const Case cases[] = {
      {{"-r", top},
       {staleTop, staleSub},
       Message(top + "\\a.txt", Filled(kStaleRemoved, staleTop)) +
           Message(sub + "\\b.txt", Filled(kStaleRemoved, staleSub)) + Summary(0, 2)},
      {{top + "\\a.txt"}, {staleTop}, Message(top + "\\a.txt", Filled(kStaleRemoved, staleTop))},
      {{"-q", "-r", top}, {staleTop, staleSub}, ""},
      {{"--check", "-r", top}, {}, ""},
  };
  MakeDir(top);
  MakeDir(sub);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    WriteBytes(top + "\\a.txt", "a\r\n");
    WriteBytes(sub + "\\b.txt", "b\r\n");
    for (const std::string& temp : {staleTop, staleSub, live}) WriteBytes(temp, "half\n");
    {
      const HeldAsLive held(live);
      const ProgramResult result = RunConverter(c.args);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.err, c.err);
    }
    for (const std::string& temp : {staleTop, staleSub}) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), temp) != c.removed.end();
      EXPECT_EQ(GetFileAttributesA(temp.c_str()) == INVALID_FILE_ATTRIBUTES, removed) << temp;
    }
    EXPECT_EQ(ReadBytes(live), "half\n");
    for (const std::string& temp : {staleTop, staleSub, live}) DeleteFileA(temp.c_str());
  }
}

// A run killed while it wrote a hard-linked file back leaves the converted
// text in a journal named for the file and its identity. The next run that
// converts the file completes the write-back first and says so; --check
// fails the file and names the journal. A journal named for another file,
// or that is a link, is no journal and is never read.
TEST_F(CliTest, AnInterruptedWriteBackIsCompletedFromItsJournal) {
  Links links;
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before the operand
    bool folderOperand;
    bool otherIdentity;  // the journal is named for another file
    bool linkedJournal;  // the journal is a link to a copy of the text
    int exitCode;
    const char* after;  // in the file and its other name
    const char* told;   // kWriteBackCompleted, kWriteBackPending or none
    bool journalStays;
  };
  const Case cases[] = {
      {"a named file", {}, false, false, false, 0, "x\r\ny\r\n", kWriteBackCompleted, false},
      {"below a folder", {"-r"}, true, false, false, 0, "x\r\ny\r\n", kWriteBackCompleted, false},
      {"--check", {"--check"}, false, false, false, 2, "x\r\n\n", kWriteBackPending, true},
      {"--info", {"--info"}, false, false, false, 2, "x\r\n\n", kWriteBackPending, true},
      {"named for another file", {}, false, true, false, 0, "x\r\n\r\n", nullptr, true},
      {"another file's, below a folder", {"-r"}, true, true, false, 0, "x\r\n\r\n", nullptr, true},
      {"a link for a journal", {}, false, false, true, 0, "x\r\n\r\n", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir here;
    const std::string file = here / "a.txt";
    WriteBytes(file, "x\nY\n");
    ASSERT_TRUE(CreateHardLinkA((here / "b.txt").c_str(), file.c_str(), nullptr));
    const std::uint64_t identity = Identity(file) + (c.otherIdentity ? 1 : 0);
    const std::string journal = here / (".a.txt.lorvex-wb-" + std::to_string(identity));
    if (c.linkedJournal) {
      MakeJournal(here, "a.txt", "x\r\ny\r\n");
      ASSERT_TRUE(MoveFileA(journal.c_str(), (here / "copy").c_str()));
      ASSERT_TRUE(links.File(journal, here / "copy"));
    } else {
      const std::string made = MakeJournal(here, "a.txt", "x\r\ny\r\n");
      if (made != journal) {
        ASSERT_TRUE(MoveFileA(made.c_str(), journal.c_str()));
      }
    }
    // Half written back: the first line is the journal's, the rest old.
    Overwrite(file, "x\r\n\n");
    std::vector<std::string> args = c.args;
    args.push_back(c.folderOperand ? here.Path() : file);
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(ReadBytes(file), c.after);
    EXPECT_EQ(ReadBytes(here / "b.txt"), c.after);
    EXPECT_EQ(Identity(file), Identity(here / "b.txt"));
    EXPECT_EQ(GetFileAttributesA(journal.c_str()) != INVALID_FILE_ATTRIBUTES, c.journalStays);
    if (c.told) {
      const std::string told = Message(file, Filled(c.told, journal));
      EXPECT_NE(result.err.find(told), std::string::npos) << result.err;
    } else {
      // A folder's run ends with its summary: a.txt converted, its other
      // name b.txt then found as it should be.
      EXPECT_EQ(result.err, c.folderOperand ? Summary(1, 1) : "");
    }
    if (c.linkedJournal) RemoveLink(journal);
  }
}

// What a killed write-back can leave, and the next run through either name
// of the file or through its folder: the old text, the new text over a part
// of the old, or all of the new is finished from the journal. A file changed
// since (edited, or removed and made anew) never gets the journal's text:
// the journal is kept aside with a message, and the file converted as it is.
// A journal that has gained a name leaves the file as it is, with a message.
TEST_F(CliTest, AKilledWriteBackIsFinishedOnlyWhileTheFileIsInAStateItLeft) {
  const std::string oldText = Lines(400, "\n");  // a few blocks of the record
  const std::string newText = Lines(400, "\r\n");
  std::string editedText = oldText;
  editedText[2500] = 'X';  // same size, one byte of a later block
  enum class Then { Completed, Kept, Linked, Recreated };
  struct Case {
    const char* what;
    const char* operand;  // "a.txt", "b.txt", or "" for the folder
    std::string now;      // what the file holds when the next run comes
    Then then;
  };
  const std::string half = newText.substr(0, 1500) + oldText.substr(1500);
  const Case cases[] = {
      {"killed before the first byte", "a.txt", oldText, Then::Completed},
      {"half written, through the other name", "b.txt", half, Then::Completed},
      {"half written, through the name used", "a.txt", half, Then::Completed},
      {"half written, through the folder", "", half, Then::Completed},
      {"all written", "b.txt", newText, Then::Completed},
      {"edited since", "a.txt", "mine\n", Then::Kept},
      {"edited since, through the other name", "b.txt", "mine\n", Then::Kept},
      {"one byte edited since, through the folder", "", editedText, Then::Kept},
      {"grown since", "a.txt", half + "more\n", Then::Kept},
      {"removed and made anew", "a.txt", "mine\n", Then::Recreated},
      {"the journal has a second name", "b.txt", half, Then::Linked},
      {"the journal has a second name, through the folder", "", half, Then::Linked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir here;
    const std::string a = here / "a.txt";
    const std::string b = here / "b.txt";
    WriteBytes(a, oldText);
    ASSERT_TRUE(CreateHardLinkA(b.c_str(), a.c_str(), nullptr));
    const std::uint64_t identity = Identity(a);
    const std::string journal = MakeJournal(here, "a.txt", newText);
    if (c.then == Then::Recreated) {
      ASSERT_TRUE(DeleteFileA(a.c_str()));
      ASSERT_TRUE(DeleteFileA(b.c_str()));
      WriteBytes(a, c.now);
      ASSERT_TRUE(CreateHardLinkA(b.c_str(), a.c_str(), nullptr));
    } else {
      Overwrite(a, c.now);
    }
    if (c.then == Then::Linked) {
      ASSERT_TRUE(CreateHardLinkA((here / "snapshot").c_str(), journal.c_str(), nullptr));
    }
    const std::string operand = *c.operand ? here / c.operand : here.Path();
    std::vector<std::string> args;
    if (!*c.operand) args.push_back("-r");
    args.push_back(operand);
    const ProgramResult result = RunConverter(args);
    // Told of the name the journal was made for: a run meets the journal
    // in the folder of the name it was given first.
    const std::string toldOf = a;
    const std::vector<std::string> kept = Named(here, ".a.txt.lorvex-kept-");
    std::string expected;
    switch (c.then) {
      case Then::Completed:
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, Message(toldOf, Filled(kWriteBackCompleted, journal)) +
                                  (*c.operand ? "" : Summary(0, 2)));
        expected = newText;
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(GetFileAttributesA(journal.c_str()), INVALID_FILE_ATTRIBUTES);
        break;
      case Then::Kept: {
        EXPECT_EQ(result.exitCode, 2) << result.err;
        ASSERT_EQ(kept.size(), 1u) << result.err;
        EXPECT_EQ(ReadBytes(here / kept[0]), newText);  // the journal's text alone
        EXPECT_NE(result.err.find(Message(toldOf, Filled(kWriteBackKept, here / kept[0]))),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(GetFileAttributesA(journal.c_str()), INVALID_FILE_ATTRIBUTES);
        std::string converted;
        for (std::size_t i = 0; i < c.now.size(); ++i) {
          if (c.now[i] == '\n' && (i == 0 || c.now[i - 1] != '\r')) converted += '\r';
          converted += c.now[i];
        }
        expected = converted;
        break;
      }
      case Then::Recreated:
        // A new file with the old identity is met as a file edited since; any
        // other has no journal.
        EXPECT_EQ(kept.size(), Identity(a) == identity ? 1u : 0u) << result.err;
        EXPECT_EQ(result.exitCode, kept.empty() ? 0 : 2) << result.err;
        expected = "mine\r\n";
        break;
      case Then::Linked:
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(Filled(kJournalLinked, journal)), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadBytes(journal).substr(0, newText.size()), newText);
        EXPECT_TRUE(kept.empty());
        expected = c.now;
        DeleteFileA((here / "snapshot").c_str());
        break;
    }
    EXPECT_EQ(ReadBytes(a), expected);
    EXPECT_EQ(ReadBytes(b), expected);
    EXPECT_EQ(Identity(a), Identity(b));
  }
}

// The write-back holds the file so that no other writer can open it while
// the converted text goes in: one that tries is refused until it is done.
TEST_F(CliTest, NoOtherWriterOpensAFileWhileItIsWrittenBack) {
  const std::string text = Lines(1 << 20, "\n");  // long enough to be caught at it
  bool caught = false;
  for (int round = 0; round < 3 && !caught; ++round) {
    SCOPED_TRACE(round);
    ScratchDir here;
    const std::string a = here / "a.txt";
    WriteBytes(a, text);
    ASSERT_TRUE(CreateHardLinkA((here / "b.txt").c_str(), a.c_str(), nullptr));
    const std::string journal = here / (".a.txt.lorvex-wb-" + std::to_string(Identity(a)));
    std::atomic<bool> running{true};
    ProgramResult result;
    std::thread run([&] {
      result = RunConverter({a});
      running = false;
    });
    int refused = 0, opened = 0;
    while (running) {
      if (GetFileAttributesA(journal.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
      HANDLE writer = CreateFileA(a.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      const DWORD error = GetLastError();
      // The journal there before and after: the write-back ran all along.
      const bool during = GetFileAttributesA(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
        if (during) ++opened;
      } else if (during && error == ERROR_SHARING_VIOLATION) {
        ++refused;
      }
    }
    run.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(opened, 0);
    caught = refused > 0;
    EXPECT_EQ(ReadBytes(here / "b.txt"), Lines(1 << 20, "\r\n"));
  }
  EXPECT_TRUE(caught) << "no write-back was caught running";
}

// Names that only look like this program's (a user's own file, the old short
// form, a number too big for a file ID) are nobody's temporary files: left
// as they are, and no run or check fails over them.
TEST_F(CliTest, ANameThatLooksLikeOursIsLeftAlone) {
  ScratchDir here;
  WriteBytes(here / "a.txt", "a\n");
  const std::vector<std::string> names = {".settings.lorvex-backup", ".a.txt.lorvex-Ab12Cd",
                                          ".x.lorvex-wb-99999999999999999999"};
  for (const std::string& name : names) WriteBytes(here / name, "mine\r\n");
  const ProgramResult checked = RunConverter({"--check", "-r", here.Path()});
  EXPECT_EQ(checked.exitCode, 1) << checked.err;
  EXPECT_EQ(checked.err, "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{here / "a.txt"}, std::vector<std::string>{"-r", here.Path()}}) {
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find(".lorvex-"), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadBytes(here / "a.txt"), "a\r\n");
  for (const std::string& name : names) EXPECT_EQ(ReadBytes(here / name), "mine\r\n") << name;
}

}  // namespace
}  // namespace lorvex::test
