// Starts the real lorvex.exe and uses it as a person would: clicks Start,
// types names into the open-file dialog, reads what the program shows and
// what happened to the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/window_driver.h"
#include "resource.h"
#include "support/scratch.h"

namespace lorvex::gui_test {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;
using Files = std::map<std::string, std::string>;

// The program's own texts, in Shift-JIS.
const std::string kMainCaption = "Lorvex ";
const std::string kIoError32 = "I/O \xB4\xD7\xB0 (32)";    // I/O ｴﾗｰ (32)
const std::string kIoError206 = "I/O \xB4\xD7\xB0 (206)";  // a name too long
// 元ファイルの削除に失敗しました
const std::string kSourceNotDeleted =
    "\x8C\xB3\x83t\x83@\x83"
    "C\x83\x8B\x82\xCC\x8D\xED\x8F\x9C\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// EOF文字(0x1A)の後にデータがあるため、変換しませんでした
const std::string kDataAfterEndOfText =
    "EOF\x95\xB6\x8E\x9A(0x1A)\x82\xCC\x8C\xE3\x82\xC9\x83"
    "f\x81[\x83^\x82\xAA\x82\xA0\x82\xE9\x82\xBD\x82\xDF\x81"
    "A\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// バイナリファイルのため、変換しませんでした
const std::string kBinaryFile =
    "\x83\x6F\x83\x43\x83\x69\x83\x8A\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x82\xBD"
    "\x82\xDF\x81\x41\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// 表: its second byte is the value of '\'.
const std::string kHyou = "\x95\x5C";
// ソ: the same.
const std::string kSo = "\x83\x5C";

std::string ProgramPath() { return test::FromHostPath(LORVEX_EXE_PATH); }

std::string NameAfterLastSeparator(const std::string& path) {
  return path.substr(path.rfind('\\') + 1);  // the scratch paths hold no two-byte character
}

// What a folder holds: each plain file's name and bytes.
Files FilesIn(const std::string& folder) {
  Files files;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      files[found.cFileName] = ReadBytes(folder + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

// Readable output for byte strings that hold control and Shift-JIS bytes.
std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// A long file is told by its size, a hash and its two ends, so that a
// mismatch still shows in a readable line.
std::string Summary(const std::string& bytes) {
  constexpr std::size_t kShownWhole = 512, kEnd = 24;
  if (bytes.size() <= kShownWhole) return "\"" + Escaped(bytes) + "\"";
  std::uint64_t hash = 0xCBF29CE484222325;  // FNV-1a
  for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3;
  return "<" + std::to_string(bytes.size()) + " bytes, fnv " + std::to_string(hash) + ", \"" +
         Escaped(bytes.substr(0, kEnd)) + "\" ... \"" + Escaped(bytes.substr(bytes.size() - kEnd)) +
         "\">";
}

std::string Escaped(const Files& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += Escaped(name) + "=" + Summary(bytes) + " ";
  return out;
}

// What the program shows after a file was chosen.
struct Shown {
  enum Kind { kNothing, kOpenDialog, kMessageWindow, kErrorBox } kind = kNothing;
  HWND window = nullptr;
  explicit operator bool() const { return kind != kNothing; }
};

std::string KindName(Shown::Kind kind) {
  switch (kind) {
    case Shown::kOpenDialog:
      return "open dialog";
    case Shown::kMessageWindow:
      return "plain message window";
    case Shown::kErrorBox:
      return "error box";
    default:
      return "nothing";
  }
}

// One lorvex.exe per test, with files of its own and a working folder of
// its own that must stay empty: a temporary file in the wrong folder shows
// up there.
class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (program_) program_->Kill();
    EXPECT_EQ(Escaped(FilesIn(workDir_.Path())), "") << "files left in the working folder";
  }

  // Starts the program and waits for its application and main windows.
  void Launch(const std::string& exe = ProgramPath()) {
    program_ = std::make_unique<ChildProcess>(exe, workDir_.Path());
    ASSERT_TRUE(program_->Started()) << "cannot start " << exe << " (" << GetLastError() << ")";
    app_ = WaitFor([&] { return FindTopLevel(program_->Id(), "LorvexApplication"); });
    ASSERT_NE(app_, nullptr) << "no application window";
    main_ = WaitFor([&] {
      HWND main = FindTopLevel(program_->Id(), "TfrmLorvex", app_);
      return main != nullptr && IsWindowVisible(main) ? main : nullptr;
    });
    ASSERT_NE(main_, nullptr) << "no visible main window owned by the application window";
    start_ = GetDlgItem(main_, IDC_START);
    ASSERT_NE(start_, nullptr) << "no Start button";
    ASSERT_TRUE(Settled(main_));
  }

  DWORD Pid() const { return program_->Id(); }

  // A visible open-file dialog of the program, or null.
  HWND OpenDialog() const {
    for (HWND window : TopLevelWindows(Pid())) {
      if (ClassOf(window) == "#32770" && IsWindowVisible(window) &&
          FileNameField(window) != nullptr) {
        return window;
      }
    }
    return nullptr;
  }

  // Whatever the program shows next, once `gone` (a window it showed
  // before) has closed.
  Shown NextShown(HWND gone) const {
    WaitFor([&] { return !IsWindow(gone); });
    return WaitFor([&]() -> Shown {
      for (HWND window : TopLevelWindows(Pid())) {
        if (!IsWindowVisible(window)) continue;
        const std::string name = ClassOf(window);
        if (name == "LorvexMessageWindow") return {Shown::kMessageWindow, window};
        if (name == "#32770") {
          return {FileNameField(window) ? Shown::kOpenDialog : Shown::kErrorBox, window};
        }
      }
      return {};
    });
  }

  HWND ClickStart() {
    Click(start_);
    return WaitFor([&] { return OpenDialog(); });
  }

  // Types the name into the dialog's file-name field and presses OK.
  void Choose(HWND dialog, const std::string& name) {
    ASSERT_TRUE(SetText(FileNameField(dialog), name));
    PressDialogButton(dialog, IDOK);
  }

  // The dialog's placement and owner, and what its file-name field holds.
  void ExpectDialog(HWND dialog, const std::string& initialName) {
    ASSERT_NE(dialog, nullptr) << "no open dialog";
    EXPECT_EQ(OwnerOf(dialog), app_);
    EXPECT_FALSE(IsWindowEnabled(main_)) << "the main window takes input beside the dialog";
    const RECT rect = ScreenRect(dialog);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 3);
    // The system dialog may show a full path as the folder it opens in plus
    // the bare name; both forms name the same file.
    const std::string field = TextOf(FileNameField(dialog));
    if (field != initialName) {
      EXPECT_EQ(Escaped(field), Escaped(NameAfterLastSeparator(initialName)))
          << "initial name, expected " << Escaped(initialName);
    }
  }

  void ExpectMessageWindow(const Shown& shown, const std::string& title, const std::string& text) {
    ASSERT_EQ(KindName(shown.kind), KindName(Shown::kMessageWindow));
    EXPECT_EQ(OwnerOf(shown.window), app_);
    EXPECT_EQ(Escaped(TextOf(shown.window)), Escaped(title)) << "caption";
    EXPECT_EQ(Escaped(TextOf(GetDlgItem(shown.window, IDC_MESSAGE_TEXT))), Escaped(text));
    EXPECT_EQ(TextOf(GetDlgItem(shown.window, IDOK)), "OK");
    EXPECT_FALSE(IsWindowEnabled(main_)) << "the main window takes input beside the message";
    // Centred on the screen, give or take the rounding of an odd difference.
    const RECT rect = ScreenRect(shown.window);
    EXPECT_NEAR(rect.left, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2, 1);
    EXPECT_NEAR(rect.top, (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2, 1);
  }

  void ExpectErrorBox(const Shown& shown, const std::string& title, const std::string& text) {
    ASSERT_EQ(KindName(shown.kind), KindName(Shown::kErrorBox));
    EXPECT_EQ(OwnerOf(shown.window), app_);
    EXPECT_EQ(Escaped(TextOf(shown.window)), Escaped(title)) << "caption";
    std::string shownText;
    for (HWND label : Children(shown.window, "Static")) {
      if (shownText.empty()) shownText = TextOf(label);
    }
    EXPECT_EQ(Escaped(shownText), Escaped(text));
    EXPECT_FALSE(IsWindowEnabled(main_)) << "the main window takes input beside the box";
  }

  // The program must end by itself, cleanly.
  void ExpectExitCode(DWORD expected) {
    DWORD code = 0;
    ASSERT_TRUE(program_->WaitForExit(code)) << "the program is still running";
    EXPECT_EQ(code, expected);
  }

  void Screenshot(const std::string& name) {
    Settled(main_);
    Sleep(300);  // lets the X server draw what Wine has sent; not a measurement
    EXPECT_TRUE(TakeScreenshot(name)) << "no screenshot " << name;
  }

  ScratchDir dir_;      // the user's files
  ScratchDir workDir_;  // the program's current folder
  std::unique_ptr<ChildProcess> program_;
  HWND app_ = nullptr;
  HWND main_ = nullptr;
  HWND start_ = nullptr;
};

TEST_F(ProgramTest, MainWindowAsDesigned) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96) << "the designed layout is for 96 dpi";
  ReleaseDC(nullptr, screen);

  EXPECT_EQ(TextOf(app_), "lorvex");
  EXPECT_EQ(TextOf(main_), kMainCaption);
  const RECT outer = ScreenRect(main_);
  EXPECT_EQ(outer.left, 263);
  EXPECT_EQ(outer.top, 111);
  EXPECT_EQ(outer.right - outer.left, 331);
  EXPECT_EQ(outer.bottom - outer.top, 189);
  EXPECT_TRUE(IsWindowEnabled(main_));

  EXPECT_EQ(ClassOf(start_), "Button");
  EXPECT_EQ(TextOf(start_), "Start");
  // At the designed 96 dpi the button keeps its designed place and size.
  const RECT button = RectInParent(start_);
  EXPECT_EQ(button.left, 56);
  EXPECT_EQ(button.top, 40);
  EXPECT_EQ(button.right - button.left, 75);
  EXPECT_EQ(button.bottom - button.top, 25);
  Screenshot("main-window");
}

TEST_F(ProgramTest, ClosingTheMainWindowEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  PostMessageA(main_, WM_CLOSE, 0, 0);
  ExpectExitCode(0);
}

TEST_F(ProgramTest, CancellingTheFirstDialogEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  HWND dialog = ClickStart();
  ASSERT_NO_FATAL_FAILURE(ExpectDialog(dialog, ""));
  Screenshot("open-dialog");
  PressDialogButton(dialog, IDCANCEL);
  ExpectExitCode(0);
}

TEST_F(ProgramTest, OneClickConvertsFileAfterFile) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  WriteBytes(dir_ / "a.txt", "1\n2\n");
  WriteBytes(dir_ / "b.txt", "3\r4");
  WriteBytes(dir_ / "c.txt", "5\r\n6\n7");
  ASSERT_NO_FATAL_FAILURE(Launch());

  HWND dialog = ClickStart();
  std::string previous;
  for (const std::string& name : names) {
    ASSERT_NO_FATAL_FAILURE(ExpectDialog(dialog, previous));
    Choose(dialog, dir_ / name);
    const Shown next = NextShown(dialog);
    ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog)) << "after " << name;
    dialog = next.window;
    previous = dir_ / name;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectDialog(dialog, previous));
  PressDialogButton(dialog, IDCANCEL);
  ExpectExitCode(0);

  EXPECT_EQ(Escaped(FilesIn(dir_.Path())),
            Escaped(Files{
                {"a.txt", "1\r\n2\r\n"}, {"b.txt", "3\r\n4\r\n"}, {"c.txt", "5\r\n6\r\n7\r\n"}}));
}

// The name shown in the next dialog is the file chosen before: OK alone
// converts that same file again.
TEST_F(ProgramTest, TheNextDialogOffersThePreviousFile) {
  WriteBytes(dir_ / "a.txt", "a\r");
  ASSERT_NO_FATAL_FAILURE(Launch());
  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, dir_ / "a.txt");
  Shown next = NextShown(dialog);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  ASSERT_NO_FATAL_FAILURE(ExpectDialog(next.window, dir_ / "a.txt"));
  EXPECT_EQ(Escaped(ReadBytes(dir_ / "a.txt")), "a\\x0D\\x0A");

  WriteBytes(dir_ / "a.txt", "x\ny\n");  // changed meanwhile, so a second pass shows
  PressDialogButton(next.window, IDOK);
  next = NextShown(next.window);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  PressDialogButton(next.window, IDCANCEL);
  ExpectExitCode(0);
  EXPECT_EQ(Escaped(FilesIn(dir_.Path())), Escaped(Files{{"a.txt", "x\r\ny\r\n"}}));
}

// A file another program holds open without sharing: the error box, and the
// program carries on; Start works again, with the same name offered.
TEST_F(ProgramTest, ALockedFileShowsTheErrorBoxAndStartWorksAgain) {
  const std::string path = dir_ / "locked.txt";
  WriteBytes(path, "l\n");
  KernelHandle lock = OpenExclusively(path);
  ASSERT_TRUE(lock.Valid());
  ASSERT_NO_FATAL_FAILURE(Launch());

  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, path);
  const Shown box = NextShown(dialog);
  ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(box, "lorvex", kIoError32));
  Screenshot("error-box");
  PressDialogButton(box.window, IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box.window); }));

  EXPECT_TRUE(program_->Running());
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(main_) != 0; }))
      << "the main window stays disabled";
  EXPECT_EQ(OpenDialog(), nullptr) << "the loop goes on after the error";
  lock.Close();
  EXPECT_EQ(Escaped(FilesIn(dir_.Path())), Escaped(Files{{"locked.txt", "l\n"}}));

  dialog = ClickStart();
  ASSERT_NO_FATAL_FAILURE(ExpectDialog(dialog, path));
  Choose(dialog, path);
  const Shown next = NextShown(dialog);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  PressDialogButton(next.window, IDCANCEL);
  ExpectExitCode(0);
  EXPECT_EQ(Escaped(FilesIn(dir_.Path())), Escaped(Files{{"locked.txt", "l\r\n"}}));
}

// The system's dialog opens a folder whose name is typed into it: nothing is
// converted, and a bare name typed next is a file of that folder.
TEST_F(ProgramTest, AFolderTypedIntoTheDialogOpensThatFolder) {
  const std::string folder = dir_ / "sub";
  test::MakeDir(folder);
  WriteBytes(folder + "\\a.txt", "a\n");
  ASSERT_NO_FATAL_FAILURE(Launch());

  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetText(FileNameField(dialog), folder));
  ASSERT_TRUE(PressDialogButtonAndWait(dialog, IDOK));
  ASSERT_EQ(OpenDialog(), dialog) << "the dialog closed on a folder's name";
  EXPECT_EQ(Escaped(FilesIn(folder + "\\")), Escaped(Files{{"a.txt", "a\n"}}));

  Choose(dialog, "a.txt");
  const Shown next = NextShown(dialog);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  PressDialogButton(next.window, IDCANCEL);
  ExpectExitCode(0);
  EXPECT_EQ(Escaped(FilesIn(folder + "\\")), Escaped(Files{{"a.txt", "a\r\n"}}));
  EXPECT_EQ(Escaped(FilesIn(dir_.Path())), "") << "files beside the folder";
}

// The dialog's name buffer holds a path of 259 bytes. A longer one must not
// come back cut short, where it may name another file that fits.
TEST_F(ProgramTest, APathTooLongForTheDialogConvertsNoOtherFile) {
  // Names of 80 and 40 表: the host's file system under Wine takes 255 bytes
  // of UTF-8, 85 such characters, in one name.
  std::string folder = dir_.Path(), name;
  for (int i = 0; i < 80; ++i) folder += kHyou;
  folder += "\\";
  for (int i = 0; i < 40; ++i) name += kHyou;
  const std::string chosen = folder + name + ".txt";
  // The chosen path cut after the last whole character that fits the buffer.
  ASSERT_LT(folder.size(), 258u);
  const std::string cut = folder + name.substr(0, (259 - folder.size()) / 2 * 2);
  ASSERT_GT(chosen.size(), 260u);
  ASSERT_GE(cut.size(), 258u);
  test::MakeDir(folder);
  WriteBytes(chosen, "c\n");
  WriteBytes(cut, "d\n");
  ASSERT_NO_FATAL_FAILURE(Launch());

  // A path that fills the buffer is taken.
  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, cut);
  const Shown next = NextShown(dialog);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  EXPECT_EQ(ReadBytes(cut), "d\r\n");
  WriteBytes(cut, "d\n");

  // A longer one fails the dialog, as a buffer too small for the name does,
  // and a failed dialog ends the program like a cancelled one; no file is
  // touched.
  Choose(next.window, chosen);
  ExpectExitCode(0);
  EXPECT_EQ(Escaped(FilesIn(folder)),
            Escaped(Files{{name + ".txt", "c\n"}, {cut.substr(folder.size()), "d\n"}}));
}

// The dialog takes the path, but the temporary file's path beside it is too
// long for the system: the error box, and the file stays as it was.
TEST_F(ProgramTest, NoRoomForTheTemporaryFilesNameShowsTheErrorBox) {
  const std::string folder = dir_.Path() + std::string(250 - dir_.Path().size(), 'd') + "\\";
  test::MakeDir(folder);
  WriteBytes(folder + "a", "a\n");
  ASSERT_NO_FATAL_FAILURE(Launch());

  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, folder + "a");
  const Shown box = NextShown(dialog);
  ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(box, "lorvex", kIoError206));
  PressDialogButton(box.window, IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box.window); }));
  EXPECT_TRUE(program_->Running());
  PostMessageA(main_, WM_CLOSE, 0, 0);
  ExpectExitCode(0);
  EXPECT_EQ(Escaped(FilesIn(folder)), Escaped(Files{{"a", "a\n"}}));
}

// tools/run's pass on a virtual display: converts the sample file it names
// (LORVEX_RUN_SAMPLE, a host path) and keeps screenshots along the way.
// Started only by tools/run.
TEST_F(ProgramTest, DISABLED_ScriptedPassForToolsRun) {
  const char* sample = std::getenv("LORVEX_RUN_SAMPLE");
  ASSERT_NE(sample, nullptr) << "LORVEX_RUN_SAMPLE names no file";
  const std::string path = test::FromHostPath(sample);
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screenshot("run-1-main-window");
  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetText(FileNameField(dialog), path));
  Screenshot("run-2-open-dialog");
  PressDialogButton(dialog, IDOK);
  const Shown next = NextShown(dialog);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  Screenshot("run-3-next-dialog");
  PressDialogButton(next.window, IDCANCEL);
  ExpectExitCode(0);
}

// One pass of the dialog: the files of a folder before, the name typed, what
// the program shows, and the folder's files afterwards.
struct PassCase {
  const char* name;
  std::string folder;  // under the scratch folder; empty for the scratch folder itself
  Files before;
  std::string readOnly;  // a file of `before` to mark read-only
  std::string chosen;
  std::string message;  // the plain message shown, if any
  Files after;
  std::string screenshot;  // of the message window, when not empty
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class PassTest : public ProgramTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassTest, ShowsAndLeaves) {
  const PassCase& c = GetParam();
  std::string folder = dir_.Path();
  if (!c.folder.empty()) {
    folder += c.folder + "\\";
    test::MakeDir(folder);
  }
  for (const auto& [name, bytes] : c.before) WriteBytes(folder + name, bytes);
  if (!c.readOnly.empty()) test::SetReadOnly(folder + c.readOnly, true);
  ASSERT_NO_FATAL_FAILURE(Launch());

  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, folder + c.chosen);
  Shown next = NextShown(dialog);
  if (!c.message.empty()) {
    ASSERT_NO_FATAL_FAILURE(ExpectMessageWindow(next, "lorvex", c.message));
    if (!c.screenshot.empty()) Screenshot(c.screenshot);
    Click(GetDlgItem(next.window, IDOK));
    next = NextShown(next.window);
  }
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  PressDialogButton(next.window, IDCANCEL);
  ExpectExitCode(0);

  if (!c.readOnly.empty()) test::SetReadOnly(folder + c.readOnly, false);
  EXPECT_EQ(Escaped(FilesIn(folder)), Escaped(c.after));
  if (!c.folder.empty()) {
    EXPECT_EQ(Escaped(FilesIn(dir_.Path())), "") << "files beside the folder";
  }
}

const std::string kAfterSub =
    "a\r\n\x1A"
    "b";

// Printable bytes in a cycle whose length divides no buffer size, so that a
// buffer lost, doubled or swapped changes the text.
std::string Cycled(std::size_t size) {
  static const std::string kCycle = "The quick brown fox jumps over the lazy dog 0123456789.";
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += kCycle.substr(0, size - text.size());
  return text;
}

struct TextPair {
  std::string before, after;
};

// A text of many 128-byte buffers and two 64 KiB blocks, built with its
// conversion side by side: each piece sits at an offset where its line break
// or its two-byte character straddles the end of a buffer or of a block.
TextPair ManyBuffersOfMixedBreaks() {
  TextPair text;
  const auto put = [&](std::size_t offset, const std::string& in, const std::string& out) {
    const std::string fill = Cycled(offset - text.before.size());
    text.before += fill + in;
    text.after += fill + out;
  };
  put(127, "\x82\n", "\x82\n");  // a lead byte ends the buffer; its LF trail opens the next
  put(255, "\r\n", "\r\n");      // CR LF across a buffer end
  put(383, "\r", "\r\n");        // a lone CR ends a buffer
  put(511, "\n", "\r\n");        // a lone LF ends a buffer
  put(639, "\n\r", "\r\n\r\n");  // LF CR: two line breaks
  put(1000, "\r\r\n\n", "\r\n\r\n\r\n");  // CR, CR LF, LF
  put(65535, "\x95\n", "\x95\n");         // the same across the end of a block
  put(65535 + 128, "\r\n", "\r\n");
  put(65535 + 256, "\r", "\r\n");
  put(70000, "no break at the end", "no break at the end\r\n");
  return text;
}

const TextPair kMixed = ManyBuffersOfMixedBreaks();
const std::string kLongLine = Cycled(1 << 20);
const std::string kLine300 = Cycled(299) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Passes, PassTest,
    ::testing::Values(
        // A Unix file gets CR LF line ends and no empty line more.
        PassCase{
            "UnixFile", "", {{"a.txt", "a\nb\n"}}, "", "a.txt", "", {{"a.txt", "a\r\nb\r\n"}}, ""},
        // Replacing the file would drop what follows the SUB.
        PassCase{"DataAfterSub",
                 "",
                 {{"sub.txt", kAfterSub}},
                 "",
                 "sub.txt",
                 kDataAfterEndOfText,
                 {{"sub.txt", kAfterSub}},
                 "message-window"},
        // 。 in UTF-8 (E3 80 82) ends in a Shift-JIS lead byte; the LF after
        // it is a line break all the same.
        PassCase{"Utf8Text",
                 "",
                 {{"u8.txt", "\xE3\x80\x82\n\xE3\x80\x82\n"}},
                 "",
                 "u8.txt",
                 "",
                 {{"u8.txt", "\xE3\x80\x82\r\n\xE3\x80\x82\r\n"}},
                 ""},
        // UTF-16LE with its mark: 日 (U+65E5) LF, U+0A0A stays.
        PassCase{"Utf16Text",
                 "",
                 {{"u16.txt", std::string("\xFF\xFE\xE5\x65\n\0\n\n", 8)}},
                 "",
                 "u16.txt",
                 "",
                 {{"u16.txt", std::string("\xFF\xFE\xE5\x65\r\0\n\0\n\n\r\0\n\0", 14)}},
                 ""},
        PassCase{"BinaryFileIsLeftAlone",
                 "",
                 {{"b.bin", std::string("\x89PNG\r\n\0\0\nz", 10)}},
                 "",
                 "b.bin",
                 kBinaryFile,
                 {{"b.bin", std::string("\x89PNG\r\n\0\0\nz", 10)}},
                 "binary-message"},
        PassCase{"ChosenFileIsNamedNewfile",
                 "",
                 {{"newfile.txt", "x\ny"}},
                 "",
                 "newfile.txt",
                 "",
                 {{"newfile.txt", "x\r\ny\r\n"}},
                 ""},
        PassCase{"UsersNewfileBesideIsLeftAlone",
                 "",
                 {{"a.txt", "a\rb"}, {"newfile.txt", "mine\n"}},
                 "",
                 "a.txt",
                 "",
                 {{"a.txt", "a\r\nb\r\n"}, {"newfile.txt", "mine\n"}},
                 ""},
        // The converted text waits in the temporary file beside the source.
        PassCase{"ReadOnlyFile",
                 "",
                 {{"ro.txt", "r\nr"}},
                 "ro.txt",
                 "ro.txt",
                 kSourceNotDeleted,
                 {{"ro.txt", "r\nr"}, {"newfile.txt", "r\r\nr\r\n"}},
                 ""},
        PassCase{
            "NameOfNoFile", "", {{"a.txt", "a\n"}}, "", "missing.txt", "", {{"a.txt", "a\n"}}, ""},
        // 0x5C as the second byte of 表, in the folder and in the file name,
        // is no separator.
        PassCase{"TrailByte5CInPath",
                 kHyou,
                 {{kHyou + ".txt", "\x95\x5C\n\x95\n"}},
                 "",
                 kHyou + ".txt",
                 "",
                 {{kHyou + ".txt", "\x95\x5C\r\n\x95\n\r\n"}},
                 ""},
        // The temporary file, kept by the failed deletion, shows where it was made.
        PassCase{"TrailByte5CInPathTempFileBeside",
                 kHyou,
                 {{kHyou + ".txt", "t\n"}},
                 kHyou + ".txt",
                 kHyou + ".txt",
                 kSourceNotDeleted,
                 {{kHyou + ".txt", "t\n"}, {"newfile.txt", "t\r\n"}},
                 ""},
        // The dialog passes such a name on as it is.
        PassCase{"DashAndSpacesInName",
                 "",
                 {{"-  a b .txt", "s\n"}},
                 "",
                 "-  a b .txt",
                 "",
                 {{"-  a b .txt", "s\r\n"}},
                 ""},
        // A name whose last byte, the second of ソ, is the value of '\\', in a
        // folder whose name ends the same way.
        PassCase{"NameEndsInTrailByte5C", kSo, {{kSo, "s\n"}}, "", kSo, "", {{kSo, "s\r\n"}}, ""},
        PassCase{"OneLineOf1MiB",
                 "",
                 {{"long.txt", kLongLine}},
                 "",
                 "long.txt",
                 "",
                 {{"long.txt", kLongLine + "\r\n"}},
                 ""},
        PassCase{"OneLineOf300BytesEndingInLf",
                 "",
                 {{"l.txt", kLine300}},
                 "",
                 "l.txt",
                 "",
                 {{"l.txt", kLine300.substr(0, 299) + "\r\n"}},
                 ""},
        PassCase{"ManyBuffersOfMixedBreaks",
                 "",
                 {{"m.txt", kMixed.before}},
                 "",
                 "m.txt",
                 "",
                 {{"m.txt", kMixed.after}},
                 ""},
        PassCase{"EmptyFile", "", {{"e.txt", ""}}, "", "e.txt", "", {{"e.txt", ""}}, ""},
        // The text ends at once: an empty text, and no SUB kept at its end.
        PassCase{"OnlySub", "", {{"s.txt", "\x1A"}}, "", "s.txt", "", {{"s.txt", ""}}, ""},
        // A device in every folder: neither opened nor written, nothing shown.
        PassCase{"DeviceNameCon", "", {{"a.txt", "a\n"}}, "", "CON", "", {{"a.txt", "a\n"}}, ""},
        PassCase{"DeviceNameWithExtension",
                 "",
                 {{"a.txt", "a\n"}},
                 "",
                 "aux.txt",
                 "",
                 {{"a.txt", "a\n"}},
                 ""}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// The title comes from the program file's name: the application window's
// text and the caption of both kinds of message.
struct TitleCase {
  const char* name;
  std::string exe;
  std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class TitleTest : public ProgramTest, public ::testing::WithParamInterface<TitleCase> {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    program_.reset();  // before its copy goes with binDir_
  }
  ScratchDir binDir_;
};

TEST_P(TitleTest, CaptionsCarryTheTitle) {
  const TitleCase& c = GetParam();
  const std::string exe = binDir_ / c.exe;
  ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE)) << GetLastError();
  WriteBytes(dir_ / "ro.txt", "r\n");
  test::SetReadOnly(dir_ / "ro.txt", true);
  WriteBytes(dir_ / "locked.txt", "l\n");
  KernelHandle lock = OpenExclusively(dir_ / "locked.txt");
  ASSERT_NO_FATAL_FAILURE(Launch(exe));

  EXPECT_EQ(Escaped(TextOf(app_)), Escaped(c.title));
  EXPECT_EQ(TextOf(main_), kMainCaption);

  HWND dialog = ClickStart();
  ASSERT_NE(dialog, nullptr);
  Choose(dialog, dir_ / "ro.txt");
  Shown next = NextShown(dialog);
  ASSERT_NO_FATAL_FAILURE(ExpectMessageWindow(next, c.title, kSourceNotDeleted));
  Click(GetDlgItem(next.window, IDOK));
  next = NextShown(next.window);
  ASSERT_EQ(KindName(next.kind), KindName(Shown::kOpenDialog));
  Choose(next.window, dir_ / "locked.txt");
  next = NextShown(next.window);
  ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(next, c.title, kIoError32));
  PressDialogButton(next.window, IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(next.window); }));
  PostMessageA(main_, WM_CLOSE, 0, 0);
  ExpectExitCode(0);
  test::SetReadOnly(dir_ / "ro.txt", false);
}

INSTANTIATE_TEST_SUITE_P(
    ExeNames, TitleTest,
    ::testing::Values(TitleCase{"LowerCaseName", "convert.exe", "convert"},
                      TitleCase{"UpperCaseName", "CONVERT.EXE", "Convert"},
                      TitleCase{"DotsInName", "my.tool.exe", "my"},
                      // 表示.exe: the second byte of 表 is the value of '\'.
                      TitleCase{"TrailByte5CInName", "\x95\x5C\x8E\xA6.exe", "\x95\x5C\x8E\xA6"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvex::gui_test
