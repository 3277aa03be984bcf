// lorvex-convert: the conversion for scripts, folders and CI.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/explorer.h"
#include "cli/names_file.h"
#include "cli/options.h"
#include "cli/reporter.h"
#include "cli/repository.h"
#include "cli/run.h"
#include "cli/staged.h"
#include "cli/walk.h"
#include "conversion/dbcs.h"
#include "files/replace.h"
#include "platform/native_system_calls.h"
#include "platform/wtf8.h"
#include "streams/console.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#endif

#ifdef _WIN32
// The C runtime leaves wildcards alone; they are expanded where the rest of
// the file names are looked at, through the wide calls.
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

std::optional<int> Parse(std::vector<std::string> args, Options& options, std::string& out,
                         std::string& err) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
}

void PressAnyKey() {
  Reporter::Error("\n" + CliTextOf(CliText::PressAnyKey) + "\n");
  replace::WaitForKey();
}

// What the options parser had to say, and the run's end with it.
int EndAtOnce(int exit, const std::string& out, const std::string& err) {
  Reporter::Error(err);
  Reporter reporter(false, false, false);
  reporter.OutputText(out);
  reporter.CloseOutput();
  return reporter.Failed() ? kExitFailed : exit;
}

// `args` are WTF-8 on Windows, so that any name reaches its file.
int Main(std::vector<std::string> args) {
  // Before anything is opened: a closed standard stream's number would go
  // to the first file, and what the program wrote to standard output or
  // read as its input would be that file.
  if (const int error = replace::HoldStandardStreams()) {
    Reporter::Error(std::string("lorvex-convert: /dev/null: ") + replace::SystemErrorText(error) +
                    "\n");
    return kExitFailed;
  }
  // The system's code page: the default for --codepage. Names do not
  // depend on it: WTF-8 on Windows, the bytes themselves on POSIX.
#ifdef _WIN32
  const CodePageInfo system = SystemCodePage();
  LoadLeadByteSet(system);
#endif
  UseCliIoErrorTexts();

  const bool consoleIsOwn = replace::ConsoleIsOwn();
  const bool inputIsConsole = replace::StandardInputIsConsole();
  Options options;
  std::string out;
  std::string err;
  auto exit = Parse(args, options, out, err);
  const StartKind start = StartKindFor(consoleIsOwn, inputIsConsole, !options.Filter());
  // A double-click: what the program is for and how to give it files, in
  // one screen; --help's options mean nothing to a user of Explorer.
  if (!exit && start.showUsage) {
    out = CliTextOf(CliText::ExplorerScreen) + "\n";
    exit = kExitDone;
  }
  if (exit) {
    const int code = EndAtOnce(*exit, out, err);
    if (start.waitForKey) PressAnyKey();
    return code;
  }
  if (start.verbose && !options.quiet) options.verbose = true;
  if (start.recursive) options.recursive = true;
#ifdef _WIN32
  const CodePageInfo codePage =
      options.codePage.empty() ? system : *CodePageByName(options.codePage);
#else
  // The locale only where no --codepage speaks: loading it costs more than
  // converting a small file, and nothing else here reads it.
  const CodePageInfo codePage =
      options.codePage.empty() ? SystemCodePage() : *CodePageByName(options.codePage);
  LoadLeadByteSet(codePage);
#endif
  replace::RemoveTemporaryFilesOnSignals();
  replace::SetLockTimeout(
      std::chrono::milliseconds(static_cast<long long>(options.lockTimeoutSeconds * 1000)));

  ConvertOptions conversion;
  conversion.codePageLeads = LeadBytesFrom(codePage);
  conversion.force = options.force;
  conversion.keepLfAfterLeadByte = options.keepLfAfterLeadByte;
  conversion.addFinalBreak = !options.noAddEol;
  conversion.keepLoneCr = options.keepLoneCr;
  // Only where the kind of text is shown.
  conversion.tellShiftJis = options.info || options.json || options.verbose;

  Reporter reporter(options.quiet, options.verbose, replace::StandardErrorIsTerminal());
  if (options.json) reporter.OutputRecords();
  Run run(options, conversion, reporter);
  reporter.OnTelling([&run] { run.Settle(); });
  RepositoryRules rules(!options.noRules, !options.noIgnore,
                        options.to == "lf" ? rules::Target::Lf : rules::Target::CrLf);
  if (options.staged) {
    CheckStaged(options.paths, rules, run, reporter);
  } else if (options.Filter()) {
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
    Walk walk(
        options.recursive, !options.check && !options.info, std::move(patterns), rules, reporter,
        [&](const replace::FileRef& file, const rules::FileRule& rule) { run.File(file, rule); });
    walk.StayOnFileSystem(options.oneFileSystem);
    if (!options.files0From.empty()) {
      ForEachListedName(options.files0From, reporter,
                        [&](const std::string& name) { walk.Operand(name); });
    }
    for (const std::string& operand : options.paths) walk.Operand(operand);
  }
  // From Explorer the total says it all: no summary line above it.
  const int code = run.Finish(!start.total);
  if (start.total) run.TellTotal();
  if (start.waitForKey) PressAnyKey();
  return code;
}

}  // namespace
}  // namespace lorvex::cli

namespace {

int MainTold(std::vector<std::string> args) {
  try {
    return lorvex::cli::Main(std::move(args));
  } catch (const std::exception& error) {
    lorvex::cli::Reporter::Error(std::string("lorvex-convert: ") + error.what() + "\n");
    return lorvex::cli::kExitFailed;
  }
}

}  // namespace

#ifdef _WIN32
// The wide arguments: the ANSI ones would hold a question mark for every
// character of a name that the code page cannot write.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.push_back(lorvex::Wtf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return MainTold(std::move(args));
}
#else
int main(int argc, char** argv) { return MainTold(std::vector<std::string>(argv, argv + argc)); }
#endif
