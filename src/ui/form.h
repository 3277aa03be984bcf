// A top-level window built from a design: a plain struct of the settings the
// window designer would show, so that a form's design reads like its table.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "ui/handles.h"
#include "ui/window.h"

namespace lorvex::ui {

class Application;

struct FontDesign {
  BYTE charset = DEFAULT_CHARSET;
  int height = -12;   // negative: the characters' height in pixels, as designed
  unsigned name = 0;  // string table ID of the face name
};

struct FormDesign {
  const char* className = nullptr;
  int left = 0;  // outer position and size in pixels
  int top = 0;
  int width = 0;
  int height = 0;
  unsigned caption = 0;  // string table ID
  FontDesign font;
  int pixelsPerInch = 96;  // the screen the form was designed on
  int textHeight = 12;     // the height of "0" in the font there
};

// Position and size of a control in its form's client area.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// value * numerator / denominator, rounded half away from zero, like MulDiv.
constexpr int ScaleRounded(int value, int numerator, int denominator) noexcept {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

// The font height for this screen: the designed height when the screen has
// the design's resolution, else scaled by the ratio of the two.
constexpr int ScaledFontHeight(const FormDesign& design, int screenPixelsPerInch) noexcept {
  if (screenPixelsPerInch == design.pixelsPerInch) return design.font.height;
  return ScaleRounded(design.font.height, screenPixelsPerInch, design.pixelsPerInch);
}

// The factor controls are scaled by, as numerator and denominator: the text
// height measured in the scaled font against the designed one. Only a screen
// of another resolution scales anything.
constexpr std::pair<int, int> ControlScale(const FormDesign& design, int screenPixelsPerInch,
                                           int measuredTextHeight) noexcept {
  if (screenPixelsPerInch == design.pixelsPerInch || measuredTextHeight == design.textHeight) {
    return {1, 1};
  }
  return {measuredTextHeight, design.textHeight};
}

constexpr Bounds ScaledBounds(const Bounds& designed, std::pair<int, int> scale) noexcept {
  const auto [numerator, denominator] = scale;
  return {ScaleRounded(designed.left, numerator, denominator),
          ScaleRounded(designed.top, numerator, denominator),
          ScaleRounded(designed.width, numerator, denominator),
          ScaleRounded(designed.height, numerator, denominator)};
}

class Form : public Window {
 public:
  ~Form() noexcept override;

  void Show(int showCommand) noexcept { ShowWindow(Handle(), showCommand); }

  // The form's font, which its controls take as theirs.
  HFONT Font() const noexcept { return font_.Get(); }
  // Where a control of the design goes on this screen.
  Bounds ControlBounds(const Bounds& designed) const noexcept {
    return ScaledBounds(designed, controlScale_);
  }
  // Puts a new control into the tab order at its designed place.
  void AddToTabOrder(HWND control, int tabOrder);

 protected:
  // Creates the window, invisible, at the designed place, owned by the
  // application window; a sizeable frame with the system menu and the
  // minimise and maximise buttons.
  Form(Application& application, const FormDesign& design);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  Application& application_;

 private:
  UniqueFont font_;
  std::pair<int, int> controlScale_{1, 1};
  std::vector<std::pair<int, HWND>> tabOrder_;
  HWND focused_ = nullptr;  // the control that had the focus when the form lost it
};

}  // namespace lorvex::ui
