#include "ui/message_window.h"

#include <algorithm>
#include <stdexcept>

#include "resource.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/task_windows.h"

namespace lorvex::ui {
namespace {

// Margins, gap and button size in dialog units: a quarter of the average
// character width across, an eighth of the character height down.
constexpr int kMarginX = 8;
constexpr int kMarginY = 8;
constexpr int kGapY = 8;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The modal frame is what keeps the icon out of the caption.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

UniqueFont CreateMessageFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    RaiseLastError("SystemParametersInfo");
  }
  UniqueFont font(CreateFontIndirectA(&metrics.lfMessageFont));
  if (!font.Get()) RaiseLastError("CreateFontIndirect");
  return font;
}

}  // namespace

MessageLayout LayOutMessage(SIZE textSize, int averageCharWidth, int charHeight) noexcept {
  const int marginX = ScaleRounded(kMarginX, averageCharWidth, 4);
  const int marginY = ScaleRounded(kMarginY, charHeight, 8);
  const int gap = ScaleRounded(kGapY, charHeight, 8);
  const int buttonWidth = ScaleRounded(kButtonWidth, averageCharWidth, 4);
  const int buttonHeight = ScaleRounded(kButtonHeight, charHeight, 8);

  MessageLayout layout;
  const int contentWidth = std::max<int>(textSize.cx, buttonWidth);
  layout.clientWidth = marginX + contentWidth + marginX;
  layout.text = {marginX, marginY, textSize.cx, textSize.cy};
  layout.button = {(layout.clientWidth - buttonWidth) / 2, marginY + textSize.cy + gap, buttonWidth,
                   buttonHeight};
  layout.clientHeight = layout.button.top + buttonHeight + marginY;
  return layout;
}

void MessageWindow::ShowModal() {
  {
    // The other windows are found before this one exists, so it stays enabled.
    TaskWindowsDisabled disabled;
    Build();
    ShowWindow(Handle(), SW_SHOW);
    if (HWND ok = GetDlgItem(Handle(), IDOK)) SetFocus(ok);

    MSG message;
    while (!closed_) {
      const BOOL got = GetMessageA(&message, nullptr, 0, 0);
      if (got == 0) {
        // The program is ending: leave, and let the outer loop see the quit.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got == -1) break;
      if (!IsDialogMessageA(Handle(), &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
    // Leaving the scope enables the other windows and activates the one that
    // was active, while this one still stands, so the activation never
    // wanders off to another program.
  }
  Destroy();
}

void MessageWindow::Build() {
  font_ = CreateMessageFont();
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

  SIZE textSize{};
  int averageCharWidth = 0;
  int charHeight = 0;
  {
    ScreenDc dc;
    SelectedObject selected(dc.Get(), font_.Get());
    // Wrapped at half the screen's width; a single longer word widens it.
    RECT rect{0, 0, screenWidth / 2, 0};
    DrawTextA(dc.Get(), text_.data(), static_cast<int>(text_.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    textSize = {rect.right - rect.left, rect.bottom - rect.top};

    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE alphabet{};
    GetTextExtentPoint32A(dc.Get(), kAlphabet, 52, &alphabet);
    averageCharWidth = (alphabet.cx / 26 + 1) / 2;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc.Get(), &metrics);
    charHeight = metrics.tmHeight;
  }

  const MessageLayout layout = LayOutMessage(textSize, averageCharWidth, charHeight);
  RECT outer{0, 0, layout.clientWidth, layout.clientHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const Bounds at = CentredOnScreen(screenWidth, screenHeight, outer.right - outer.left,
                                    outer.bottom - outer.top);

  Register({.name = kClassName});
  Create(kClassName, application_.Title(), kStyle, kExStyle,
         {.left = at.left, .top = at.top, .width = at.width, .height = at.height},
         application_.Handle());

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND label = CreateWindowExA(
      0, "Static", text_.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, layout.text.left,
      layout.text.top, layout.text.width, layout.text.height, Handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MESSAGE_TEXT)), instance, nullptr);
  if (!label) RaiseLastError("CreateWindowEx Static");
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  CreatePushButton(Handle(), IDS_OK, layout.button, IDOK, font_.Get(), /*isDefault=*/true);
}

LRESULT MessageWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case DM_GETDEFID:
      // Enter presses OK wherever the focus is.
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
      // OK, Enter and Esc all close the window.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        closed_ = true;
        return 0;
      }
      break;
    case WM_CLOSE:
      closed_ = true;
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void ShowPlainMessage(const std::string& text) {
  Application* application = Application::Current();
  if (!application) throw std::logic_error("ShowPlainMessage without an application");
  MessageWindow window(*application, text);
  window.ShowModal();
}

}  // namespace lorvex::ui
