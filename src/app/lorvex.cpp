// Lorvex: rewrites the text files the user chooses so that every line break
// is CR LF.
#include <windows.h>

#include <exception>
#include <memory>

#include "app/lorvexmain.h"
#include "conversion/dbcs.h"
#include "platform/native_system_calls.h"
#include "texts/conversion_texts.h"
#include "ui/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  using namespace lorvex;
  try {
    const std::unique_ptr<SystemCalls> fs = MakeNativeSystemCalls();
    LoadLeadByteSet(fs->AnsiCodePage());
    UseSystemIoErrorTexts();

    ui::Application application;
    application.CreateForm<TfrmLorvex>(kTfrmLorvexDesign, *fs);
    application.Run(showCommand);
  } catch (const std::exception& error) {
    ui::ShowApplicationError(error.what());
    return 1;
  } catch (...) {
    ui::ShowUnknownApplicationError();
    return 1;
  }
  return 0;
}
