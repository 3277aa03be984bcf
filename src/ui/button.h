// A push button on a form: the system's "Button" control in the form's font.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/form.h"
#include "ui/handles.h"

namespace lorvex::ui {

struct ButtonDesign {
  Bounds bounds;         // in the form's client area, as designed
  unsigned caption = 0;  // string table ID
  int tabOrder = 0;
  int controlId = 0;
};

// The system's push button as a child of `parent`, captioned with a text of
// the string table and drawn in `font`. The default button is the one Enter
// presses. Raises when the system refuses the window.
HWND CreatePushButton(HWND parent, unsigned caption, const Bounds& bounds, int controlId,
                      HFONT font, bool isDefault = false);

class Button {
 public:
  Button(Form& parent, const ButtonDesign& design);
  Button(const Button&) = delete;
  Button& operator=(const Button&) = delete;
  ~Button() noexcept;

  HWND Handle() const noexcept { return window_.Get(); }

  std::function<void(Button& sender)> OnClick;
  void Click() {
    if (OnClick) OnClick(*this);
  }

  // The button object of a button window this class created, else null.
  static Button* FromHandle(HWND window) noexcept;

 private:
  UniqueWindow window_;
};

}  // namespace lorvex::ui
