#include "ui/open_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "ui/application.h"
#include "ui/task_windows.h"

namespace lorvex::ui {
namespace {

// Some dialogs give back a path that does not fit the buffer cut short,
// instead of failing, and the cut path can name another file. The dialog is
// given room to spare, so that a path too long for the program comes back
// longer than the program takes, and fails as with a buffer that is too small.
constexpr std::size_t kDialogRoom = 2 * kOpenDialogNameBuffer;

void PlaceDialog(HWND dialog) noexcept {
  RECT rect{};
  if (!dialog || !GetWindowRect(dialog, &rect)) return;
  const ScreenPoint at =
      OpenDialogPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         rect.right - rect.left, rect.bottom - rect.top);
  SetWindowPos(dialog, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FitsTheProgram(const OPENFILENAMEA& options) noexcept {
  return strnlen(options.lpstrFile, options.nMaxFile) < kOpenDialogNameBuffer;
}

// The hook of an Explorer-style dialog runs in a child of the dialog; the
// window to move is its parent.
UINT_PTR CALLBACK DialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) noexcept {
  if (message != WM_NOTIFY) return 0;
  const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
  if (notify->hdr.code == CDN_INITDONE) PlaceDialog(GetParent(hook));
  return 0;
}

}  // namespace

bool OpenDialog::Execute() {
  // One byte more than the dialog is told of, so that a name of the full
  // buffer's length still ends in a zero.
  char name[kDialogRoom + 1] = {};
  std::memcpy(name, fileName_.data(), std::min(fileName_.size(), kOpenDialogNameBuffer));

  // Empty texts, not absent ones: the dialog then shows its own defaults. The
  // filter list ends with an empty string, so it needs two zeros.
  static constexpr char kNoFilter[2] = {'\0', '\0'};
  OPENFILENAMEA options{};
  options.lStructSize = sizeof options;
  options.hwndOwner = application_.Handle();
  options.hInstance = GetModuleHandleA(nullptr);
  options.lpstrFilter = kNoFilter;
  options.nFilterIndex = 1;
  options.lpstrFile = name;
  options.nMaxFile = kDialogRoom;
  options.lpstrInitialDir = "";
  options.lpstrTitle = "";
  options.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_EXPLORER;
  options.lpfnHook = &DialogHook;

  bool chosen = false;
  {
    TaskWindowsDisabled disabled;
    chosen = GetOpenFileNameA(&options) != FALSE;
  }
  // A name too long for the program: the dialog failed, as it does with a
  // buffer too small for the name.
  if (chosen && !FitsTheProgram(options)) chosen = false;
  if (chosen) fileName_ = name;
  return chosen;
}

}  // namespace lorvex::ui
