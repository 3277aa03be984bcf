// The plain message window: a text and an OK button, modal to the whole
// program, captioned with the application's title.
#pragma once

#include <windows.h>

#include <string>

#include "ui/form.h"
#include "ui/handles.h"
#include "ui/window.h"

namespace lorvex::ui {

class Application;

// Where the parts of the window go, from the size the text takes and the
// message font's average character width and height.
struct MessageLayout {
  Bounds text;    // in the client area
  Bounds button;  // in the client area
  int clientWidth = 0;
  int clientHeight = 0;
};
MessageLayout LayOutMessage(SIZE textSize, int averageCharWidth, int charHeight) noexcept;

// Outer position that centres a window of this size on the screen.
constexpr Bounds CentredOnScreen(int screenWidth, int screenHeight, int width,
                                 int height) noexcept {
  return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

class MessageWindow final : public Window {
 public:
  static constexpr const char* kClassName = "LorvexMessageWindow";

  MessageWindow(Application& application, std::string text) noexcept
      : application_(application), text_(std::move(text)) {}
  ~MessageWindow() noexcept override { Destroy(); }

  // Returns when the user has closed the window.
  void ShowModal();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Build();

  Application& application_;
  std::string text_;
  UniqueFont font_;
  bool closed_ = false;
};

// Shows the text in a message window of the running application and returns
// when the user has closed it; the window is then destroyed.
void ShowPlainMessage(const std::string& text);

}  // namespace lorvex::ui
