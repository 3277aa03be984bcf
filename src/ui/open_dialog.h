// The system's open-file dialog, as the program shows it: no filter, title or
// starting folder of its own, the read-only box hidden, the last chosen name
// offered again, and the dialog placed a little above the screen's centre.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace lorvex::ui {

class Application;

// The longest path the dialog gives back, and the most of the last chosen
// name it is given, the terminating zero included.
inline constexpr std::size_t kOpenDialogNameBuffer = 260;

struct ScreenPoint {
  int left = 0;
  int top = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Centred across, a third of the free height above it. Integer division
// rounds toward zero, also for a dialog larger than the screen.
constexpr ScreenPoint OpenDialogPosition(int screenWidth, int screenHeight, int dialogWidth,
                                         int dialogHeight) noexcept {
  return {(screenWidth - dialogWidth) / 2, (screenHeight - dialogHeight) / 3};
}

class OpenDialog {
 public:
  explicit OpenDialog(Application& application) noexcept : application_(application) {}
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // True when the user chose a name with OK; it is then FileName. On cancel
  // or a failure of the dialog FileName keeps its value.
  bool Execute();
  const std::string& FileName() const noexcept { return fileName_; }

 private:
  Application& application_;
  std::string fileName_;
};

}  // namespace lorvex::ui
