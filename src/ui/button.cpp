/*
 * Creates push buttons and ties each Button object to its window through a window property. Form's
 * WM_COMMAND handler reads that property back with FromHandle to reach the object and its OnClick.
 */
#include "ui/button.h"

#include "texts/resource_text.h"

namespace lorvex::ui {
namespace {

// Marks the button windows this class made, so that a notification from a
// button some other code made is never taken for one of ours.
constexpr char kButtonProperty[] = "LorvexButton";

}  // namespace

HWND CreatePushButton(HWND parent, unsigned caption, const Bounds& bounds, int controlId,
                      HFONT font, bool isDefault) {
  const DWORD style =
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  HWND button = CreateWindowExA(0, "Button", LoadResourceText(caption).c_str(), style, bounds.left,
                                bounds.top, bounds.width, bounds.height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                GetModuleHandleA(nullptr), nullptr);
  if (!button) RaiseLastError("CreateWindowEx Button");
  SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return button;
}

Button::Button(Form& parent, const ButtonDesign& design)
    : window_(CreatePushButton(parent.Handle(), design.caption, parent.ControlBounds(design.bounds),
                               design.controlId, parent.Font())) {
  // The property holds this object's address, so the object must stay where it is while the window
  // lives.
  SetPropA(Handle(), kButtonProperty, reinterpret_cast<HANDLE>(this));
  parent.AddToTabOrder(Handle(), design.tabOrder);
}

Button::~Button() noexcept {
  // The parent may have taken the window down already. This body runs before window_ destroys the
  // window, so FromHandle stops finding the object first.
  if (Handle() && IsWindow(Handle())) RemovePropA(Handle(), kButtonProperty);
}

Button* Button::FromHandle(HWND window) noexcept {
  return static_cast<Button*>(GetPropA(window, kButtonProperty));
}

}  // namespace lorvex::ui
