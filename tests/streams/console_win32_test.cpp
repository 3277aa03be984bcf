// lorvex-convert on a console: the one Explorer makes for it alone, which
// closes with it, and one it shares with the shell that started it. What it
// printed is read back from the console's screen, as the user would see it.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/wide_files.h"

namespace lorvex::test {
namespace {

constexpr DWORD kStartTimeoutMs = 120000;

bool Japanese() { return GetACP() == 932; }

// Every cell of the attached console's screen, row after row.
std::wstring ScreenText() {
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return L"(no console: " + std::to_wstring(GetLastError()) + L")";
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(out, text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  CloseHandle(out);
  return text;
}

void PressKey() {
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE) << GetLastError();
  INPUT_RECORD keys[2]{};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  EXPECT_TRUE(WriteConsoleInputW(in, keys, 2, &written)) << GetLastError();
  CloseHandle(in);
}

const std::wstring kPressAnyKey =
    Japanese() ? L"\u4F55\u304B\u30AD\u30FC\u3092\u62BC\u3059\u3068"  // 何かキーを押すと
               : L"Press any key";

// Names that code page 932 cannot write: café.txt, 한.txt and 😀.txt.
const std::wstring kNames[] = {L"caf\u00E9.txt", L"\uD55C.txt", L"\U0001F600.txt"};

// A started program, ended by force if a test leaves it running.
struct Child {
  PROCESS_INFORMATION process{};
  Child() = default;
  Child(Child&& other) noexcept : process(std::exchange(other.process, {})) {}
  Child& operator=(Child&&) = delete;
  ~Child() {
    if (process.hProcess == nullptr) return;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  bool Running() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
  // Its exit code once it ends within `ms`; STILL_ACTIVE when it does not.
  DWORD ExitCode(DWORD ms) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    }
    return code;
  }
  std::uint64_t CpuTime() const {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user)) return 0;
    return (std::uint64_t{kernel.dwHighDateTime} << 32 | kernel.dwLowDateTime) +
           (std::uint64_t{user.dwHighDateTime} << 32 | user.dwLowDateTime);
  }
  // Waits until it has used no processor time for `quietMs`: it waits for a
  // key (or for input). Only then may the test join its console, for the
  // program counts the processes on it when it starts; a start stalls while
  // the console's host starts, longest in the emulated 32-bit Wine, so a
  // program that has shown nothing yet needs a long quiet. False when it
  // ended instead.
  bool WaitUntilIdle(int quietMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::uint64_t last = CpuTime();
    int still = 0;
    while (std::chrono::steady_clock::now() < end && Running()) {
      Sleep(250);
      const std::uint64_t now = CpuTime();
      still = now == last && now != 0 ? still + 1 : 0;
      last = now;
      if (still * 250 >= quietMs) return true;
    }
    return Running();
  }
};

// Joins the console of `child`, which must be idle (see WaitUntilIdle).
bool Attach(const Child& child) {
  for (int tries = 0; tries < 50; ++tries) {
    if (AttachConsole(child.process.dwProcessId)) return true;
    Sleep(100);
  }
  return false;
}

class ConsoleTest : public CliTest {
 protected:
  void SetUp() override {
    // The test's own console, if it has one, is not the one under test.
    FreeConsole();
    for (const std::wstring& name : kNames) WriteWide(Folder() + name, "a\nb\n");
  }
  void TearDown() override {
    FreeConsole();
    for (const std::wstring& name : kNames) DeleteFileW((Folder() + name).c_str());
  }
  std::wstring Folder() const { return WideFromAnsi(dir.Path()); }
  std::wstring CommandLine(bool withNames) const {
    std::wstring command = L"\"" + WideFromAnsi(ConverterPath()) + L"\"";
    if (withNames) {
      for (const std::wstring& name : kNames) command += L" \"" + Folder() + name + L"\"";
    }
    return command;
  }
  bool AllConverted() const {
    for (const std::wstring& name : kNames) {
      if (ReadWide(Folder() + name) != "a\r\nb\r\n") return false;
    }
    return true;
  }
  // Started as Explorer starts it: a console of its own, nothing redirected.
  Child StartAlone(bool withNames) {
    std::wstring command = CommandLine(withNames);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Child child;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, nullptr, &startup, &child.process))
        << GetLastError();
    return child;
  }
  // Started with these standard handles; `flags` as CreateProcess takes them.
  Child StartWith(std::wstring command, DWORD flags, HANDLE in, HANDLE out) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    Child child;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                               nullptr, &startup, &child.process))
        << GetLastError();
    return child;
  }
};

// Files dropped on the program or sent to it: a line for each, every name
// shown as it is, and the console stays until a key is pressed.
TEST_F(ConsoleTest, FromExplorerEachFileIsToldAndAKeyClosesTheConsole) {
  const Child child = StartAlone(true);
  // Converted files mean it has looked at its console already.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (!AllConverted() && child.Running() && std::chrono::steady_clock::now() < end) Sleep(100);
  EXPECT_TRUE(AllConverted());
  ASSERT_TRUE(child.WaitUntilIdle(1500)) << "ended without waiting for a key";
  ASSERT_TRUE(Attach(child)) << GetLastError();
  const std::wstring screen = ScreenText();
  EXPECT_NE(screen.find(kPressAnyKey), std::wstring::npos);
  for (const std::wstring& name : kNames) {
    EXPECT_NE(screen.find(Folder() + name + L": "), std::wstring::npos)
        << "not on the screen: name " << (&name - kNames);
  }
  PressKey();
  EXPECT_EQ(child.ExitCode(kStartTimeoutMs), 0u);
}

// The rows of the screen that hold something.
std::vector<std::wstring> FilledRows() {
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  CloseHandle(out);
  const std::wstring screen = ScreenText();
  std::vector<std::wstring> rows;
  for (std::size_t at = 0; info.dwSize.X > 0 && at < screen.size(); at += info.dwSize.X) {
    const std::wstring row = screen.substr(at, info.dwSize.X);
    if (row.find_first_not_of(L' ') != std::wstring::npos) rows.push_back(row);
  }
  return rows;
}

// A double-click: one short screen on how to give the program files, not the
// options of --help, nor a console waiting unseen for standard input.
TEST_F(ConsoleTest, ADoubleClickShowsHowToUseIt) {
  const Child child = StartAlone(false);
  // lorvex-convert は、テキストファイルの改行 / [送る]
  const std::wstring first =
      Japanese() ? L"lorvex-convert \u306F\u3001\u30C6\u30AD\u30B9\u30C8\u30D5\u30A1\u30A4\u30EB"
                   L"\u306E\u6539\u884C"
                 : L"lorvex-convert rewrites text files";
  const std::wstring sendTo = Japanese() ? L"[\u9001\u308B]" : L"Send to";
  ASSERT_TRUE(child.WaitUntilIdle(6000));
  ASSERT_TRUE(Attach(child)) << GetLastError();
  const std::wstring screen = ScreenText();
  EXPECT_NE(screen.find(first), std::wstring::npos);
  EXPECT_NE(screen.find(sendTo), std::wstring::npos);
  EXPECT_NE(screen.find(L"readme.txt"), std::wstring::npos);
  EXPECT_NE(screen.find(kPressAnyKey), std::wstring::npos);
  EXPECT_EQ(screen.find(L"--lock-timeout"), std::wstring::npos);
  // All of it on a console of 25 rows, the first row still in sight.
  const std::vector<std::wstring> rows = FilledRows();
  EXPECT_LE(rows.size(), 20u);
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find(first), std::wstring::npos);
  PressKey();
  EXPECT_EQ(child.ExitCode(kStartTimeoutMs), 0u);
}

// A folder dropped on the program: converted with what it holds, as -r
// does, the folder of version control left alone; a line per file, the
// total, then the key.
TEST_F(ConsoleTest, ADroppedFolderIsConvertedWithItsFiles) {
  std::wstring folder = Folder();
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  CreateDirectoryW((folder + L"\\.git").c_str(), nullptr);
  WriteWide(folder + L"\\.git\\config", "a\n");
  std::wstring command = CommandLine(false) + L" \"" + folder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  Child child;
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                             nullptr, nullptr, &startup, &child.process))
      << GetLastError();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (!AllConverted() && child.Running() && std::chrono::steady_clock::now() < end) Sleep(100);
  EXPECT_TRUE(AllConverted());
  ASSERT_TRUE(child.WaitUntilIdle(1500)) << "ended without waiting for a key";
  ASSERT_TRUE(Attach(child)) << GetLastError();
  const std::wstring screen = ScreenText();
  for (const std::wstring& name : kNames) {
    EXPECT_NE(screen.find(name + L": "), std::wstring::npos)
        << "not on the screen: name " << (&name - kNames);
  }
  // 3 ファイル: 変換 3、失敗 0。
  const std::wstring total =
      Japanese() ? L"3 \u30D5\u30A1\u30A4\u30EB: \u5909\u63DB 3\u3001\u5931\u6557 0\u3002"
                 : L"3 files: 3 converted, 0 failed.";
  const std::size_t totalAt = screen.find(total);
  EXPECT_NE(totalAt, std::wstring::npos);
  EXPECT_LT(totalAt, screen.find(kPressAnyKey));
  // The total stands alone: no summary line of a run over several files
  // (変換 3 件) above it.
  EXPECT_EQ(screen.find(Japanese() ? L"\u5909\u63DB 3 \u4EF6" : L"lorvex-convert: 3 converted"),
            std::wstring::npos);
  PressKey();
  EXPECT_EQ(child.ExitCode(kStartTimeoutMs), 0u);
  EXPECT_EQ(ReadWide(folder + L"\\.git\\config"), "a\n");
  DeleteFileW((folder + L"\\.git\\config").c_str());
  RemoveDirectoryW((folder + L"\\.git").c_str());
}

// From a shell the console is shared: no pause, and -v's lines only with -v.
// The names are right on the console whatever its code page.
TEST_F(ConsoleTest, FromAShellNothingWaitsAndNamesShowRight) {
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  SetConsoleOutputCP(65001);  // chcp 65001 must not matter
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  std::wstring command = CommandLine(true);
  command.insert(command.find(L' '), L" -v");
  const Child child = StartWith(command, 0, in, out);
  EXPECT_EQ(child.ExitCode(kStartTimeoutMs), 0u);
  CloseHandle(in);
  CloseHandle(out);
  EXPECT_TRUE(AllConverted());
  const std::wstring screen = ScreenText();
  for (const std::wstring& name : kNames) {
    EXPECT_NE(screen.find(Folder() + name + L": "), std::wstring::npos)
        << "not on the screen: name " << (&name - kNames);
  }
  EXPECT_EQ(screen.find(kPressAnyKey), std::wstring::npos);
}

// A console of its own but standard input from elsewhere: a program started
// it, and it works as a filter with no pause.
TEST_F(ConsoleTest, OwnConsoleWithOtherInputDoesNotWait) {
  const std::string input = P("in.txt");
  const std::string output = P("out.txt");
  WriteBytes(input, "a\nb\n");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE in = CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                OPEN_EXISTING, 0, nullptr);
  const HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
  const Child child = StartWith(CommandLine(false), CREATE_NEW_CONSOLE, in, out);
  EXPECT_EQ(child.ExitCode(kStartTimeoutMs), 0u);
  CloseHandle(in);
  CloseHandle(out);
  EXPECT_EQ(ReadBytes(output), "a\r\nb\r\n");
}

}  // namespace
}  // namespace lorvex::test
