// The main window: one Start button, whose command converts the files the
// user chooses, one after another, until the open dialog is cancelled.
#pragma once

#include <windows.h>

#include "conversion/convert_file.h"
#include "conversion/system_calls.h"
#include "resource.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/open_dialog.h"

namespace lorvex {

struct TfrmLorvexDesign {
  ui::FormDesign frmLorvex;
  ui::ButtonDesign btnStart;
  // OpenDialog1 has no settings: every one keeps its default.
};

inline constexpr TfrmLorvexDesign kTfrmLorvexDesign{
    .frmLorvex = {.className = "TfrmLorvex",
                  .left = 263,
                  .top = 111,
                  .width = 331,
                  .height = 189,
                  .caption = IDS_MAIN_CAPTION,  // "Lorvex ", with the trailing space
                  .font = {.charset = SHIFTJIS_CHARSET, .height = -12, .name = IDS_MAIN_FONT},
                  .pixelsPerInch = 96,
                  .textHeight = 12},
    .btnStart = {.bounds = {.left = 56, .top = 40, .width = 75, .height = 25},
                 .caption = IDS_START,
                 .tabOrder = 0,
                 .controlId = IDC_START},
};

// Shows the conversion's messages in the plain message window.
class PlainMessageWindows final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage message) override;
};

class TfrmLorvex final : public ui::Form {
 public:
  TfrmLorvex(ui::Application& application, const TfrmLorvexDesign& design, SystemCalls& fs);
  ~TfrmLorvex() noexcept override;

  ui::Button btnStart;
  ui::OpenDialog OpenDialog1;

  void btnStartClick(ui::Button& sender);

 private:
  SystemCalls& fs_;
  PlainMessageWindows messages_;
};

// The main window while it exists.
extern TfrmLorvex* frmLorvex;

}  // namespace lorvex
