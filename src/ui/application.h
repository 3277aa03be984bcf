// The application object: the program's title and icon, the hidden window that
// owns every other window and stands for the program in the taskbar, the
// message loop, and the report of an error that escapes a command.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/form.h"
#include "ui/window.h"

namespace lorvex::ui {

// The silent error: ends a command without telling the user anything.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class Application final : public Window {
 public:
  static constexpr const char* kClassName = "LorvexApplication";

  // The lead-byte set must be loaded first: the title is derived with it.
  Application();
  ~Application() noexcept override;

  // The one application object while it exists, for the window procedures
  // and the plain message window; null before and after.
  static Application* Current() noexcept { return current_; }

  const std::string& Title() const noexcept { return title_; }
  HICON Icon() const noexcept { return icon_; }

  // Creates a form the application owns; the first one becomes the main form.
  template <class F, class... Args>
  F& CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
    F& created = *form;
    forms_.push_back(std::move(form));
    return created;
  }
  Form* MainForm() const noexcept { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Shows the main form in the show state the program was started with and
  // processes messages until a quit message arrives; then destroys the forms.
  void Run(int startupShowCommand);
  // Ends the message loop once the current message has been handled.
  void Terminate() noexcept;

  // Shows an error that escaped a window message's handler, in a box owned
  // by the application window.
  void ReportError(const std::string& message);

  static std::string UnknownErrorText();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void DestroyForms() noexcept;

  static Application* current_;
  std::string title_;
  HICON icon_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
};

// How the main form is first shown for the show state the program was
// started with: maximised and minimised starts are kept, anything else shows
// it normally.
int MainFormShowCommand(int startupShowCommand) noexcept;

std::string ProgramTitle();

// Shows an error that escaped outside the message loop, when there may be no
// window left to own the box.
void ShowApplicationError(const std::string& message) noexcept;
void ShowUnknownApplicationError() noexcept;

}  // namespace lorvex::ui
