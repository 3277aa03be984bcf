#include "ui/open_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "ui/application.h"
#include "ui/task_windows.h"

namespace lorvex::ui {
namespace {

// The hook of an Explorer-style dialog runs in a child of the dialog; the
// window to move is its parent.
UINT_PTR CALLBACK PlaceDialog(HWND hook, UINT message, WPARAM, LPARAM lParam) noexcept {
  if (message != WM_NOTIFY) return 0;
  const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
  if (notify->hdr.code != CDN_INITDONE) return 0;
  HWND dialog = GetParent(hook);
  RECT rect{};
  if (!dialog || !GetWindowRect(dialog, &rect)) return 0;
  const ScreenPoint at =
      OpenDialogPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         rect.right - rect.left, rect.bottom - rect.top);
  SetWindowPos(dialog, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

}  // namespace

bool OpenDialog::Execute() {
  // One byte more than the dialog is told of, so that a name of the full
  // buffer's length still ends in a zero.
  char name[kOpenDialogNameBuffer + 1] = {};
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
  options.nMaxFile = kOpenDialogNameBuffer;
  options.lpstrInitialDir = "";
  options.lpstrTitle = "";
  options.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_EXPLORER;
  options.lpfnHook = &PlaceDialog;

  bool chosen = false;
  {
    TaskWindowsDisabled disabled;
    chosen = GetOpenFileNameA(&options) != FALSE;
  }
  if (chosen) fileName_ = name;
  return chosen;
}

}  // namespace lorvex::ui
