/*
 * Starts a program, finds its windows by process id and class name, and works them through window
 * messages. ChildProcess supplies the id that the search functions filter on, and the handles they
 * return feed the functions that read, press and fill in. Presses that may open or close a window
 * are posted and return at once, while calls that need an answer are sent with a time limit. After
 * a posted press the caller has to poll, for example with WaitFor, before it looks for the effect.
 */
#include "driver/window_driver.h"

#include <utility>

#include "support/scratch.h"

namespace lorvex::gui_test {
namespace {

// A program that is busy converting handles no messages; a reply may take
// that long, and a hung program must not hang the driver.
constexpr UINT kReplyTimeoutMs = 5000;

// Asks for attributes without opening the file, so it cannot get in the way of whoever is writing
// it. A folder counts as existing too.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

KernelHandle& KernelHandle::operator=(KernelHandle&& other) noexcept {
  // Without this check, a self-move would close the handle and end up holding null.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void KernelHandle::Close() noexcept {
  if (Valid()) CloseHandle(handle_);
  // Null makes a second Close, or the destructor after it, do nothing.
  handle_ = nullptr;
}

ChildProcess::ChildProcess(const std::string& program, const std::string& workingDir) {
  // The quotes keep a path with spaces together as the program's first argument.
  std::string commandLine = "\"" + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &info)) {
    return;
  }
  CloseHandle(info.hThread);
  // While this handle is open, Windows does not give the process id to another process, so `id_`
  // stays unambiguous.
  process_ = KernelHandle(info.hProcess);
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() noexcept { Kill(); }

bool ChildProcess::Running() const {
  return Started() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitForExit(DWORD& exitCode, DWORD timeoutMs) const {
  // When the time runs out, `exitCode` is left as the caller had it.
  if (!Started() || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process_.Get(), &exitCode) != 0;
}

void ChildProcess::Kill() noexcept {
  if (Running()) {
    TerminateProcess(process_.Get(), 99);
    // TerminateProcess only starts the ending; the wait lets the process be gone before the caller
    // goes on. A killed process reports exit code 99.
    WaitForSingleObject(process_.Get(), kPatienceMs);
  }
}

KernelHandle OpenExclusively(const std::string& path) {
  // Share mode 0 also makes the open fail while another handle has the file open for reading or
  // writing; the result is then not Valid().
  return KernelHandle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ClassOf(HWND window) {
  char name[256];
  const int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? length : 0);
}

std::string TextOf(HWND window) {
  char text[4096];
  DWORD_PTR copied = 0;
  // `copied` leaves out the closing null, so at most 4095 characters come back and longer text is
  // cut. The marker returned on failure keeps a silent window apart from one with empty text.
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kReplyTimeoutMs, &copied)) {
    return "<no answer>";
  }
  return std::string(text, copied);
}

HWND OwnerOf(HWND window) { return GetWindow(window, GW_OWNER); }

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT RectInParent(HWND child) {
  RECT rect = ScreenRect(child);
  // The rectangle is mapped as two points, left/top and right/bottom, hence the count of 2.
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> TopLevelWindows(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM data) CALLBACK -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search.processId) search.found.push_back(window);
        // TRUE keeps the enumeration going; FALSE would end it at this window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTopLevel(DWORD processId, const std::string& className, HWND owner) {
  for (HWND window : TopLevelWindows(processId)) {
    if (ClassOf(window) == className && (owner == nullptr || OwnerOf(window) == owner)) {
      return window;
    }
  }
  return nullptr;
}

std::vector<HWND> Children(HWND parent, const std::string& className) {
  struct Search {
    const std::string& className;
    std::vector<HWND> found;
  } search{className, {}};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM data) CALLBACK -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        if (ClassOf(window) == search.className) search.found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A sent click would not return until a modal dialog it opened was closed again.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressDialogButton(HWND dialog, int id) {
  // The same message a real button sends its parent: the id in the low word, BN_CLICKED (0) in the
  // high word, so id 1 gives wParam 1.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool PressDialogButtonAndWait(HWND dialog, int id) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_ABORTIFHUNG,
                             kReplyTimeoutMs, &result) != 0;
}

bool SetText(HWND window, const std::string& text) {
  DWORD_PTR result = 0;
  // Two answers are needed: the message was handled in time, and the window accepted the text.
  return SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, kReplyTimeoutMs, &result) != 0 &&
         result != 0;
}

bool Settled(HWND window) {
  // A program counts as hung once it has fetched no message for five
  // seconds, which its start-up can take under an emulator on a busy
  // machine: that alone is no reason to give up before patience runs out.
  const ULONGLONG end = GetTickCount64() + kPatienceMs;
  DWORD_PTR result = 0;
  while (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kReplyTimeoutMs, &result)) {
    // SMTO_ABORTIFHUNG can fail at once for a hung window, so the loop pauses 50 ms and tries
    // again until the 20 seconds are over. A failure with the window not hung, such as one already
    // destroyed, ends the wait immediately.
    if (!IsHungAppWindow(window) || GetTickCount64() >= end) return false;
    Sleep(50);
  }
  return true;
}

HWND FileNameField(HWND dialog) {
  constexpr int kComboId = 0x47C;  // cmb13
  constexpr int kEditId = 0x480;   // edt1
  if (HWND combo = GetDlgItem(dialog, kComboId)) {
    // FindWindowExA looks at direct children only; a combo box whose edit lies deeper, or that has
    // none, is returned itself.
    if (HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr)) return edit;
    return combo;
  }
  return GetDlgItem(dialog, kEditId);
}

bool TakeScreenshot(const std::string& name) {
  // The picture is taken on the display side by ImageMagick; Wine starts the
  // Linux script directly from its path.
  const std::string target = std::string(LORVEX_SCREENSHOT_DIR) + "/" + name + ".png";
  const std::string seen = test::FromHostPath(target);
  // A picture left from an earlier run would otherwise satisfy the wait below at once.
  DeleteFileA(seen.c_str());
  // The script gets the host path, while this process watches for the same file under `seen`.
  std::string commandLine = "\"" LORVEX_SCREENSHOT_TOOL "\" \"" + target + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  // A Linux process gives Wine nothing to wait on; the script moves the
  // finished picture into place, so its appearance is the sign.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return WaitFor([&] { return FileExists(seen); });
}

}  // namespace lorvex::gui_test
