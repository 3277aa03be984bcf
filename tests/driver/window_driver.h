// Drives another program's windows the way a user would, through window
// messages only: find its windows, read their texts, press its buttons.
// Every wait polls with a generous limit; none of them measures speed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace lorvex::gui_test {

// Long enough for a cold Wine start on a busy machine.
inline constexpr DWORD kPatienceMs = 20000;

// A kernel object handle (process, thread, file) that is closed at the end.
class KernelHandle {
 public:
  KernelHandle() noexcept = default;
  explicit KernelHandle(HANDLE handle) noexcept : handle_(handle) {}
  ~KernelHandle() noexcept { Close(); }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  KernelHandle(KernelHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  KernelHandle& operator=(KernelHandle&& other) noexcept;

  HANDLE Get() const noexcept { return handle_; }
  bool Valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Close() noexcept;

 private:
  HANDLE handle_ = nullptr;
};

// A started program; a process that is still running at the end is killed.
class ChildProcess {
 public:
  // Empty (not Started) when the program cannot be started.
  ChildProcess(const std::string& program, const std::string& workingDir);
  ~ChildProcess() noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return process_.Valid(); }
  DWORD Id() const { return id_; }
  bool Running() const;
  // True when the process ended within the time; its exit code is then in `exitCode`.
  bool WaitForExit(DWORD& exitCode, DWORD timeoutMs = kPatienceMs) const;
  void Kill() noexcept;

 private:
  KernelHandle process_;
  DWORD id_ = 0;
};

// Holds a file open with no sharing at all, as an editor that locks it would.
KernelHandle OpenExclusively(const std::string& path);

std::string ClassOf(HWND window);
// The text as the window itself answers WM_GETTEXT, in the ANSI code page.
std::string TextOf(HWND window);
HWND OwnerOf(HWND window);
// The window's outer rectangle on the screen, and a child's rectangle in its
// parent's client coordinates.
RECT ScreenRect(HWND window);
RECT RectInParent(HWND child);

// Top-level windows of a process, hidden ones included.
std::vector<HWND> TopLevelWindows(DWORD processId);
// The first top-level window of the process with this class (and, unless
// `owner` is null, this owner); null when there is none.
HWND FindTopLevel(DWORD processId, const std::string& className, HWND owner = nullptr);
// Direct or deeper children of a window with this class.
std::vector<HWND> Children(HWND parent, const std::string& className);

// Polls until `found` answers something true, or the time is up; answers
// the last answer.
template <class Find>
auto WaitFor(Find found, DWORD timeoutMs = kPatienceMs) -> decltype(found()) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    auto answer = found();
    if (answer || GetTickCount64() >= end) return answer;
    Sleep(50);
  }
}

// A user's actions, posted so that the driver never waits inside the program.
void Click(HWND button);
void PressDialogButton(HWND dialog, int id);
// Presses the button and waits until the dialog has handled the press, for a
// press after which the dialog is expected to stay; false when it gives no answer.
bool PressDialogButtonAndWait(HWND dialog, int id);
bool SetText(HWND window, const std::string& text);
// Waits until the program has handled every message sent before this one.
bool Settled(HWND window);

// The file-name field of a system open-file dialog: the edit of the combo box
// cmb13, or the edit edt1; null when the window is no such dialog.
HWND FileNameField(HWND dialog);

// Keeps a PNG of the whole display as `name`.png in the screenshot folder;
// false when the picture could not be taken.
bool TakeScreenshot(const std::string& name);

}  // namespace lorvex::gui_test
