// lorvex-convert: the conversion for scripts, folders and CI.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/names_file.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/run.h"
#include "cli/walk.h"
#include "conversion/dbcs.h"
#include "platform/conversion_texts.h"
#include "platform/native_system_calls.h"
#include "platform/replace.h"
#include "platform/standard_streams.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#endif

#ifdef _WIN32
// The C runtime leaves wildcards alone; they are expanded where the rest of
// the file names are looked at, with the rules of the system's code page.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace lorvex::cli {
namespace {

// POSIX has no ANSI code page: take 932 when the locale speaks Shift-JIS.
CodePageInfo SystemCodePage() {
#ifdef _WIN32
  return MakeNativeSystemCalls()->AnsiCodePage();
#else
  setlocale(LC_CTYPE, "");
  const char* charset = nl_langinfo(CODESET);
  for (const char* sjis : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
    if (charset && strcasecmp(charset, sjis) == 0) return *CodePageByName("932");
  }
  return *CodePageByName("none");
#endif
}

// What the options parser had to say, and the run's end with it.
int EndAtOnce(int exit, const std::string& out, const std::string& err) {
  Reporter::Error(err);
  Reporter reporter(false, false, false);
  reporter.OutputText(out);
  reporter.CloseOutput();
  return reporter.Failed() ? kExitFailed : exit;
}

int Main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream's number would go
  // to the first file, and what the program wrote to standard output or
  // read as its input would be that file.
  if (const int error = replace::HoldStandardStreams()) {
    Reporter::Error(std::string("lorvex-convert: /dev/null: ") + replace::SystemErrorText(error) +
                    "\n");
    return kExitFailed;
  }
  // Paths are in the system's code page whatever the files hold.
  const CodePageInfo system = SystemCodePage();
  LoadLeadByteSet(system);
  UseSystemIoErrorTexts();

  Options options;
  std::string out;
  std::string err;
  if (const auto exit = ParseOptions(argc, argv, options, out, err)) {
    return EndAtOnce(*exit, out, err);
  }
  const CodePageInfo codePage =
      options.codePage.empty() ? system : *CodePageByName(options.codePage);
  replace::RemoveTemporaryFilesOnSignals();
  replace::SetLockTimeout(
      std::chrono::milliseconds(static_cast<long long>(options.lockTimeoutSeconds * 1000)));

  ConvertOptions conversion;
  conversion.codePageLeads = LeadBytesFrom(codePage);
  conversion.force = options.force;
  conversion.keepLfAfterLeadByte = options.keepLfAfterLeadByte;
  conversion.addFinalBreak = !options.noAddEol;
  // Only where the kind of text is shown.
  conversion.tellShiftJis = options.info || options.json || options.verbose;

  Reporter reporter(options.quiet, options.verbose, replace::StandardErrorIsTerminal());
  if (options.json) reporter.RecordFailures();
  Run run(options, conversion, reporter);
  if (options.Filter()) {
    run.StandardInput();
  } else {
    Patterns patterns;
#ifdef _WIN32
    constexpr bool kIgnoreCase = true;  // as the file system matches names
#else
    constexpr bool kIgnoreCase = false;
#endif
    for (const std::string& glob : options.includes) patterns.Include(glob, kIgnoreCase);
    for (const std::string& glob : options.excludes) patterns.Exclude(glob, kIgnoreCase);
    Walk walk(options.recursive, !options.check && !options.info, std::move(patterns), reporter,
              [&](const replace::FileRef& file) { run.File(file); });
    if (!options.files0From.empty()) {
      ForEachListedName(options.files0From, reporter,
                        [&](const std::string& name) { walk.Operand(name); });
    }
    for (const std::string& operand : options.paths) walk.Operand(operand);
  }
  return run.Finish();
}

}  // namespace
}  // namespace lorvex::cli

int main(int argc, char** argv) {
  try {
    return lorvex::cli::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lorvex-convert: %s\n", error.what());
    return lorvex::cli::kExitFailed;
  }
}
