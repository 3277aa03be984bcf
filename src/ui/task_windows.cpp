/*
 * The constructor lists this thread's visible, enabled top-level windows through an enumeration
 * callback and disables them; the destructor enables that same list, newest first, and then
 * reactivates the window noted at the start.
 */
#include "ui/task_windows.h"

#include <exception>

namespace lorvex::ui {
namespace {

struct Collection {
  std::vector<HWND> windows;
  std::exception_ptr failure;
};

BOOL CALLBACK CollectEnabled(HWND window, LPARAM lParam) noexcept {
  auto& collection = *reinterpret_cast<Collection*>(lParam);
  // A window that is already disabled stays off the list, so an inner scope does not enable what
  // an outer one disabled.
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  try {
    collection.windows.push_back(window);
  } catch (...) {
    collection.failure = std::current_exception();
    return FALSE;
  }
  return TRUE;
}

}  // namespace

TaskWindowsDisabled::TaskWindowsDisabled() : active_(GetActiveWindow()) {
  // All are found before any is disabled, so a failure leaves none disabled.
  Collection collection;
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&collection));
  if (collection.failure) std::rethrow_exception(collection.failure);
  disabled_ = std::move(collection.windows);
  for (HWND window : disabled_) EnableWindow(window, FALSE);
}

TaskWindowsDisabled::~TaskWindowsDisabled() noexcept {
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
    // The window may have been destroyed while the scope lasted.
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  }
  if (active_ && IsWindow(active_)) SetActiveWindow(active_);
}

}  // namespace lorvex::ui
