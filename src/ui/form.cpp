/*
 * Builds a top-level window from its design, scaled to the screen's resolution, and handles its
 * messages. The constructor makes the font first, because the control scale is measured with it
 * and controls created later take both from the form. Button clicks are passed to the Button
 * object behind the window, and closing merely ends the message loop. The focus is remembered when
 * the form is deactivated and given back on activation.
 */
#include "ui/form.h"

#include <algorithm>

#include "texts/resource_text.h"
#include "ui/application.h"
#include "ui/button.h"

namespace lorvex::ui {
namespace {

UniqueFont CreateDesignFont(const FontDesign& font, int height) {
  const std::string face = LoadResourceText(font.name);
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = font.charset;
  logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logFont.lfQuality = DEFAULT_QUALITY;
  logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // Cuts a longer face name to LF_FACESIZE - 1 bytes and always terminates it.
  lstrcpynA(logFont.lfFaceName, face.c_str(), LF_FACESIZE);
  UniqueFont created(CreateFontIndirectA(&logFont));
  if (!created.Get()) RaiseLastError("CreateFontIndirect");
  return created;
}

int TextHeightOf(HFONT font) {
  ScreenDc dc;
  SelectedObject selected(dc.Get(), font);
  SIZE size{};
  GetTextExtentPoint32A(dc.Get(), "0", 1, &size);
  return size.cy;
}

}  // namespace

Form::Form(Application& application, const FormDesign& design) : application_(application) {
  const int screenPixelsPerInch = GetDeviceCaps(ScreenDc().Get(), LOGPIXELSY);
  font_ = CreateDesignFont(design.font, ScaledFontHeight(design, screenPixelsPerInch));
  // With a design of 96 pixels per inch on a 120 screen, font height -12 becomes -15; if "0" then
  // measures 15 against a designed 12, a control 100 wide becomes 125.
  if (screenPixelsPerInch != design.pixelsPerInch) {
    controlScale_ = ControlScale(design, screenPixelsPerInch, TextHeightOf(font_.Get()));
  }

  Register({.name = design.className, .icon = application.Icon()});
  Create(design.className, LoadResourceText(design.caption), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
         0,
         {.left = design.left, .top = design.top, .width = design.width, .height = design.height},
         application.Handle());
}

Form::~Form() noexcept {
  // Before the font goes, which the form's controls may still be drawn with.
  Destroy();
}

void Form::AddToTabOrder(HWND control, int tabOrder) {
  // upper_bound puts a control behind those of equal order, so ties keep the order in which they
  // were added.
  const auto place = std::upper_bound(
      tabOrder_.begin(), tabOrder_.end(), tabOrder,
      [](int order, const std::pair<int, HWND>& entry) { return order < entry.first; });
  tabOrder_.insert(place, {tabOrder, control});
  // The tab order of child windows is their stacking order.
  HWND after = HWND_TOP;
  for (const auto& [order, window] : tabOrder_) {
    SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = window;
  }
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
        // A null result means the button has no Button object; the message then goes on to Window.
        if (Button* button = Button::FromHandle(reinterpret_cast<HWND>(lParam))) {
          button->Click();
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      // The form stays until the message loop is over; the application then
      // destroys it.
      application_.Terminate();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle(), focus)) focused_ = focus;
      } else if (!HIWORD(wParam)) {
        // The remembered control may have been destroyed since, so the first tab stop takes its
        // place. A nonzero high word means the form is minimised, and the focus is then left
        // alone.
        HWND target =
            focused_ && IsWindow(focused_) ? focused_ : GetNextDlgTabItem(Handle(), nullptr, FALSE);
        if (target) {
          SetFocus(target);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace lorvex::ui
