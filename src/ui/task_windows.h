// Makes a window modal to the whole program, as the system does for a dialog
// box with its owner: for one scope every visible, enabled top-level window of
// this thread takes no input, and afterwards the window that was active is
// active again.
#pragma once

#include <windows.h>

#include <vector>

namespace lorvex::ui {

class TaskWindowsDisabled {
 public:
  TaskWindowsDisabled();
  ~TaskWindowsDisabled() noexcept;
  TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
  TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

 private:
  HWND active_;
  std::vector<HWND> disabled_;
};

}  // namespace lorvex::ui
