// lorvex-convert: the conversion engine for scripts, folders and CI.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "platform/conversion_texts.h"
#include "platform/native_system_calls.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#endif

namespace lorvex {
namespace {

constexpr std::size_t kCliBuffer = 64 * 1024;
constexpr int kExitAllDone = 0;
constexpr int kExitSomeFailed = 2;

// POSIX has no ANSI code page: take 932 when the locale speaks Shift-JIS.
CodePageInfo LocaleCodePage() {
#ifdef _WIN32
  return {};
#else
  // A program starts in the "C" locale; without this call nl_langinfo would not tell the character
  // set of the user's environment.
  setlocale(LC_CTYPE, "");
  const char* charset = nl_langinfo(CODESET);
  for (const char* sjis : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
    // Compared without regard to case, since systems spell these names differently.
    if (charset && strcasecmp(charset, sjis) == 0) return *CodePageByName("932");
  }
  return *CodePageByName("none");
#endif
}

void Report(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "lorvex-convert: %s: %s\n", path.c_str(), text.c_str());
}

// Prints each message at once under the file's name and remembers that there was one, which is how
// ConvertOne learns of a refusal that throws nothing.
class PrintedMessages final : public ConversionMessages {
 public:
  explicit PrintedMessages(const std::string& path) : path_(path) {}
  void ShowPlainMessage(ConversionMessage message) override {
    Report(path_, ConversionMessageText(message));
    shown_ = true;
  }
  bool Shown() const noexcept { return shown_; }

 private:
  // A reference, not a copy: the path must outlive this object, as ConvertOne's parameter does.
  const std::string& path_;
  bool shown_ = false;
};

void ReportCode(const std::string& path, std::uint32_t code, const std::string& text) {
  Report(path, text + " (code " + std::to_string(code) + ")");
}

// True when the file was converted.
bool ConvertOne(const std::string& path, SystemCalls& fs) {
  // The window program skips names that are no file without a word; here a
  // wrong operand is a mistake to be told.
  DirectoryEntry entry;
  if (const OsError error = fs.FindEntry(path, entry); error != os_error::kNone) {
    ReportCode(path, error, IoErrorText(error));
    return false;
  }
  // A folder is found without an error, so it needs its own check; it is told with the
  // access-denied code and text.
  if (entry.IsDirectory()) {
    ReportCode(path, os_error::kAccessDenied, IoErrorText(os_error::kAccessDenied));
    return false;
  }
  PrintedMessages messages(path);
  try {
    ConvertFile(path, fs, messages, ConvertSettings{kCliBuffer});
  } catch (const EInOutError& error) {
    ReportCode(path, error.Code(), error.Message());
    return false;
  }
  // Returning without an exception is not enough: a message shown also counts as a failure.
  return !messages.Shown();
}

}  // namespace
}  // namespace lorvex

int main(int argc, char** argv) {
  using namespace lorvex;
  CLI::App app{"Rewrites text files in place so that every line break becomes CR LF."};
  app.name("lorvex-convert");
  std::string codePage;
  std::vector<std::string> paths;
  app.add_option("--codepage", codePage,
                 "Code page whose lead bytes are respected: 932 or none. Default: the ANSI code "
                 "page on Windows; elsewhere 932 under a Shift-JIS locale, none otherwise.")
      ->check(CLI::IsMember({"932", "none"}));
  app.add_option("PATH", paths, "Files to convert in place")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints its help or error here and returns zero for help; its various error codes all
    // become this program's single failure code.
    return app.exit(error) == 0 ? kExitAllDone : kExitSomeFailed;
  }

  const auto fs = MakeNativeSystemCalls(LocaleCodePage());
  // The check on the option lets only 932 or none through, so the name looked up is a known one.
  // The set is loaded before the first file is converted.
  LoadLeadByteSet(codePage.empty() ? fs->AnsiCodePage() : *CodePageByName(codePage));
  UseSystemIoErrorTexts();

  bool allDone = true;
  // ConvertOne stands left of && so that it runs for every path; the other way round, the first
  // failure would skip the remaining files.
  for (const std::string& path : paths) allDone = ConvertOne(path, *fs) && allDone;
  return allDone ? kExitAllDone : kExitSomeFailed;
}
