/*
 * Registers window classes that share one static procedure, creates their windows, and routes
 * messages to the virtual HandleMessage of the C++ object behind each window. Register must come
 * before Create for a class name. WM_NCCREATE links window and object in both directions, and
 * WM_NCDESTROY ends the link. What a handler throws stops in the procedure, which has it reported
 * through the current application.
 */
#include "ui/window.h"

#include <exception>
#include <system_error>

#include "ui/application.h"

namespace lorvex::ui {
namespace {

void Report(const std::string& message) {
  if (Application* application = Application::Current()) application->ReportError(message);
}

}  // namespace

void RaiseLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

void Window::Register(const WindowClass& windowClass) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  // The first registration of a name stands: a later call with another icon or background changes
  // nothing.
  if (GetClassInfoExA(instance, windowClass.name, &existing)) return;

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Window::Procedure;
  wc.hInstance = instance;
  wc.hIcon = windowClass.icon;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = windowClass.background;
  wc.lpszClassName = windowClass.name;
  if (!RegisterClassExA(&wc)) RaiseLastError("RegisterClassEx");
}

void Window::Create(const char* className, const std::string& text, DWORD style, DWORD exStyle,
                    const WindowPlacement& placement, HWND owner) {
  // The last argument reaches Procedure as lpCreateParams; window_ is set there, during this call,
  // so the returned handle only shows success.
  const HWND window = CreateWindowExA(exStyle, className, text.c_str(), style, placement.left,
                                      placement.top, placement.width, placement.height, owner,
                                      nullptr, GetModuleHandleA(nullptr), this);
  if (!window) RaiseLastError("CreateWindowEx");
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(Handle(), message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) noexcept {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    self = static_cast<Window*>(create->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = UniqueWindow(window);
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
  // stored yet.
  if (!self) return DefWindowProcA(window, message, wParam, lParam);

  // Stays 0 when the handler throws: for WM_NCCREATE that makes the creation fail, for WM_CREATE
  // it lets it go on.
  LRESULT result = 0;
  // Nothing may leave a window procedure, not even a failure of the report.
  try {
    try {
      result = self->HandleMessage(message, wParam, lParam);
    } catch (const EAbort&) {
      // The silent kind: the command is over and nobody needs to be told.
    } catch (const std::exception& error) {
      Report(error.what());
    } catch (...) {
      Report(Application::UnknownErrorText());
    }
  } catch (...) {
  }

  // Done after the handler, which can thus still use Handle(); it must not delete the object here,
  // as self is used below.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->window_.Forget();
  }
  return result;
}

}  // namespace lorvex::ui
