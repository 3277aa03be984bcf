#include "ui/button.h"

#include "platform/resource_text.h"

namespace lorvex::ui {
namespace {

// Marks our button windows, so a notification from any other control with a
// user data value is never taken for one of ours.
constexpr char kButtonProperty[] = "LorvexButton";

}  // namespace

Button::Button(Form& parent, const ButtonDesign& design) {
  const Bounds bounds = parent.ControlBounds(design.bounds);
  window_ =
      UniqueWindow(CreateWindowExA(0, "Button", LoadResourceText(design.caption).c_str(),
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, bounds.left,
                                   bounds.top, bounds.width, bounds.height, parent.Handle(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.controlId)),
                                   GetModuleHandleA(nullptr), nullptr));
  if (!Handle()) RaiseLastError("CreateWindowEx Button");
  SetPropA(Handle(), kButtonProperty, reinterpret_cast<HANDLE>(this));
  SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(parent.Font()), FALSE);
  parent.AddToTabOrder(Handle(), design.tabOrder);
}

Button::~Button() noexcept {
  if (Handle() && IsWindow(Handle())) RemovePropA(Handle(), kButtonProperty);
}

Button* Button::FromHandle(HWND window) noexcept {
  return static_cast<Button*>(GetPropA(window, kButtonProperty));
}

}  // namespace lorvex::ui
