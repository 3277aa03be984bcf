#include "ui/application.h"

#include "conversion/dbcs.h"
#include "resource.h"
#include "texts/resource_text.h"
#include "ui/task_windows.h"
#include "ui/text_rules.h"

namespace lorvex::ui {

Application* Application::current_ = nullptr;

namespace {

HICON LoadProgramIcon() noexcept {
  if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON")) return icon;
  return LoadIconA(nullptr, IDI_APPLICATION);
}

std::string ProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) RaiseLastError("GetModuleFileName");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The stop box in which an escaping error is shown.
void ShowErrorBox(HWND owner, const std::string& message, const std::string& caption, UINT flags) {
  const std::string text = ErrorBoxText(message, DoubleByteSystem(), CurrentLeadBytes());
  MessageBoxA(owner, text.c_str(), caption.c_str(), flags | MB_ICONSTOP);
}

}  // namespace

std::string ProgramTitle() {
  return ApplicationTitleFrom(ProgramPath(), DoubleByteSystem(), CurrentLeadBytes());
}

int MainFormShowCommand(int startupShowCommand) noexcept {
  switch (startupShowCommand) {
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
    case SW_SHOWMINNOACTIVE:
      return SW_SHOWMINNOACTIVE;
    default:
      return SW_SHOWNORMAL;
  }
}

Application::Application() : title_(ProgramTitle()), icon_(LoadProgramIcon()) {
  Register({.name = kClassName, .icon = icon_});
  // Zero size, in the middle of the screen: nothing of it shows but its
  // taskbar entry, and a restore from there grows out of the screen's centre.
  const WindowPlacement centre{.left = GetSystemMetrics(SM_CXSCREEN) / 2,
                               .top = GetSystemMetrics(SM_CYSCREEN) / 2,
                               .width = 0,
                               .height = 0};
  Create(kClassName, title_, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
         0, centre, nullptr);
  current_ = this;
}

Application::~Application() noexcept {
  DestroyForms();
  current_ = nullptr;
}

void Application::DestroyForms() noexcept {
  while (!forms_.empty()) forms_.pop_back();
}

void Application::Run(int startupShowCommand) {
  if (Form* main = MainForm()) {
    // The application window is the taskbar entry: it shows while the
    // program's windows do, without taking the activation from them.
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    main->Show(MainFormShowCommand(startupShowCommand));
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DestroyForms();
  ShowWindow(Handle(), SW_HIDE);
}

void Application::Terminate() noexcept { PostQuitMessage(0); }

void Application::ReportError(const std::string& message) {
  if (HWND captured = GetCapture()) SendMessageA(captured, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  TaskWindowsDisabled disabled;
  ShowErrorBox(Handle(), message, title_, MB_OK);
}

std::string Application::UnknownErrorText() { return LoadResourceText(IDS_UNKNOWN_ERROR); }

LRESULT Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Form* main = MainForm();
  HWND mainWindow = main ? main->Handle() : nullptr;
  switch (message) {
    case WM_CLOSE:
      // Closing the taskbar entry closes the main form, which ends the program.
      if (mainWindow) {
        SendMessageA(mainWindow, WM_CLOSE, 0, 0);
      } else {
        Terminate();
      }
      return 0;
    case WM_SYSCOMMAND:
      // Minimising and restoring the taskbar entry act on the main form.
      if (mainWindow && (wParam & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(mainWindow, SW_MINIMIZE);
        return 0;
      }
      if (mainWindow && (wParam & 0xFFF0) == SC_RESTORE) {
        ShowWindow(mainWindow, SW_RESTORE);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The application window has nothing to type into: the activation goes
      // on to the window the user worked in last, unless a modal window
      // holds it disabled for the moment.
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND last = GetLastActivePopup(Handle());
        if (last && last != Handle() && IsWindowVisible(last) && IsWindowEnabled(last)) {
          SetActiveWindow(last);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void ShowApplicationError(const std::string& message) noexcept {
  try {
    ShowErrorBox(nullptr, message, LoadResourceText(IDS_APPLICATION_ERROR), MB_TASKMODAL);
  } catch (...) {
    MessageBoxA(nullptr, message.c_str(), nullptr, MB_TASKMODAL | MB_ICONSTOP);
  }
}

void ShowUnknownApplicationError() noexcept {
  try {
    ShowApplicationError(Application::UnknownErrorText());
  } catch (...) {
    ShowApplicationError({});
  }
}

}  // namespace lorvex::ui
