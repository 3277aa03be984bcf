#include "app/lorvexmain.h"

#include "texts/conversion_texts.h"
#include "ui/message_window.h"

namespace lorvex {

TfrmLorvex* frmLorvex = nullptr;

namespace {

constexpr DWORD kPauseBetweenPassesMs = 10;

}  // namespace

void PlainMessageWindows::ShowPlainMessage(ConversionMessage message) {
  ui::ShowPlainMessage(ConversionMessageText(message));
}

TfrmLorvex::TfrmLorvex(ui::Application& application, const TfrmLorvexDesign& design,
                       SystemCalls& fs)
    : ui::Form(application, design.frmLorvex),
      btnStart(*this, design.btnStart),
      OpenDialog1(application),
      fs_(fs) {
  btnStart.OnClick = [this](ui::Button& sender) { btnStartClick(sender); };
  frmLorvex = this;
}

TfrmLorvex::~TfrmLorvex() noexcept {
  if (frmLorvex == this) frmLorvex = nullptr;
}

// An EInOutError leaves at once, with no pause and no terminate: the error box
// reports it and the main window stays for another click.
void TfrmLorvex::btnStartClick(ui::Button&) {
  bool chosen = false;
  do {
    chosen = frmLorvex->OpenDialog1.Execute();
    if (chosen) {
      const std::string path = frmLorvex->OpenDialog1.FileName();
      ConvertFile(path, fs_, messages_);
    }
    Sleep(kPauseBetweenPassesMs);
  } while (chosen);
  application_.Terminate();
}

}  // namespace lorvex
