// The base of every window class of the program: binds a window to its C++
// object for the window's whole life and keeps C++ errors out of the system's
// code that calls the window procedure.
#pragma once

#include <windows.h>

#include <string>

#include "ui/handles.h"

namespace lorvex::ui {

struct WindowClass {
  const char* name;
  HICON icon = nullptr;
  HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
};

struct WindowPlacement {
  int left = CW_USEDEFAULT;
  int top = CW_USEDEFAULT;
  int width = CW_USEDEFAULT;
  int height = CW_USEDEFAULT;
};

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const noexcept { return window_.Get(); }

 protected:
  Window() noexcept = default;
  virtual ~Window() noexcept = default;

  // Registers the class on first use; its window procedure is this class's.
  static void Register(const WindowClass& windowClass);

  // The object is bound to the window from WM_NCCREATE on, so the messages of
  // the creation itself already reach HandleMessage. Raises std::system_error
  // when the system refuses the window.
  void Create(const char* className, const std::string& text, DWORD style, DWORD exStyle,
              const WindowPlacement& placement, HWND owner);

  // Called for every message after WM_NCCREATE up to WM_NCDESTROY. May throw:
  // the error is reported, and the message counts as handled with result 0.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Destroys the window now, before the object goes.
  void Destroy() noexcept { window_.Reset(); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) noexcept;

  UniqueWindow window_;
};

// Raises the last system error as std::system_error, naming the call that
// failed.
[[noreturn]] void RaiseLastError(const char* what);

}  // namespace lorvex::ui
