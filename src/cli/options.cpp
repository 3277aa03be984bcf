/*
 * Turns the command line into Options and decides whether the run goes on: ParseOptions returns an
 * exit code with text in `out` or `err`, or nothing when there is work to do. CLI11 splits the
 * arguments and checks fixed values and exclusions. Its errors, reworded by TextOf, and the checks
 * made after parsing both become a UsageError, so they leave through one handler. The help text is
 * laid out here as well, from rows with a tab between spelling and description.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "cli/pipeline.h"
#include "platform/wtf8.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

constexpr double kMaxLockTimeout = 86400;
// Where the descriptions of the options begin in --help.
constexpr std::size_t kHelpColumn = 30;

// A usage error in this program's words: CLI11 only tells what went wrong.
struct UsageError {
  std::string text;
};

// The first word of `message` that is an option ("--codepage").
std::string OptionIn(const std::string& message) {
  for (std::size_t at = 0; (at = message.find('-', at)) != std::string::npos;) {
    // Only a hyphen at the start of a word opens an option, so the ones inside "--lock-timeout"
    // are passed over. "Bad --codepage: x" gives "--codepage", cut at the colon.
    if (at == 0 || message[at - 1] == ' ') {
      const std::size_t end = message.find_first_of(" :,=", at);
      return message.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    ++at;
  }
  return {};
}

// CLI11's errors carry English words and its own layout; what the user
// reads is ours, naming the option.
std::string TextOf(const CLI::ParseError& error) {
  const std::string message = error.what();
  const std::string option = OptionIn(message);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    // The unexpected arguments follow the first ": " and just the first is named: a message ending
    // in ": --foo --bar" gives "--foo".
    const std::size_t colon = message.find(": ");
    std::string extra = colon == std::string::npos ? message : message.substr(colon + 2);
    extra = extra.substr(0, extra.find(' '));
    return CliTextWith(CliText::UsageNotExpected, {extra});
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    const std::size_t cut = message.find(" excludes ");
    if (cut != std::string::npos) {
      // The 10 is the length of " excludes ": "--check excludes --info" splits into "--check" and
      // "--info".
      return CliTextWith(CliText::UsageExcludes,
                         {message.substr(0, cut), message.substr(cut + 10)});
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !option.empty()) {
    return CliTextWith(CliText::UsageNeedsValue, {option});
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) ||
      dynamic_cast<const CLI::ConversionError*>(&error)) {
    if (option == "--codepage" || option == "-c")
      return CliTextWith(CliText::UsageCodePage, {option});
    if (!option.empty()) return CliTextWith(CliText::UsageBadValue, {option});
  }
  return CliTextWith(CliText::UsageOther, {message});
}

// Seconds as people write them: "10", "0.5"; none negative, none past a day.
std::optional<double> SecondsFrom(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale, so the decimal sign is a point everywhere. It stops at the
  // first character that does not fit: "1e3" and "5s" leave `stop` short of the end and are
  // refused. It also reads "inf" and "nan", hence the isfinite test.
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0 ||
      value > kMaxLockTimeout) {
    return std::nullopt;
  }
  return value;
}

constexpr unsigned kMaxJobs = 1024;

std::optional<unsigned> JobsFrom(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned value a minus sign is no number, and one too large comes back as an error, not
  // wrapped round. So "-1", "4x", "0" and "1025" are all refused.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > kMaxJobs) {
    return std::nullopt;
  }
  return value;
}

unsigned DefaultJobs() {
#ifdef LORVEX_PIPELINE_THREADS
  // hardware_concurrency may return 0 when the number is not known; the clamp makes that one job.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
#else
  return 1;
#endif
}

// A line of HelpOptions: "SPELLING<TAB>what it does" laid out in columns,
// the long options of the rows without a short one under those with one.
std::string HelpLine(const std::string& row) {
  const std::size_t tab = row.find('\t');
  if (tab == std::string::npos) return row + "\n";  // the heading of a group
  // Six spaces are the two of a normal row and the four that "-r, " takes up, which puts the long
  // options in one column.
  std::string line = row.compare(0, 2, "--") == 0 ? "      " : "  ";
  line += row.substr(0, tab);
  const std::size_t width = DisplayWidth(line);
  // At least two spaces must part the spelling from its description: a width of 28 still fits on
  // the line, while 29 sends the description to the next one.
  if (width + 2 > kHelpColumn) {
    line += "\n";
    line.append(kHelpColumn, ' ');
  } else {
    line.append(kHelpColumn - width, ' ');
  }
  return line + row.substr(tab + 1) + "\n";
}

}  // namespace

// Counts terminal columns, not bytes: characters in the East Asian ranges below take two and all
// others one. Two kanji, six bytes in UTF-8, give 4. HelpLine needs this to line up its columns.
std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const CodePoint point = Wtf8CodePointAt(utf8, at);
    const char32_t c = point.value;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    width += wide ? 2 : 1;
    // At least one byte forward each time, as a length of 0 would keep the loop here for ever.
    at += std::max<std::size_t>(point.length, 1);
  }
  return width;
}

std::string HelpText() {
  std::string text = CliTextOf(CliText::HelpHead) + "\n";
  const std::string rows = CliTextOf(CliText::HelpOptions);
  for (std::size_t at = 0; at <= rows.size();) {
    std::size_t end = rows.find('\n', at);
    // The last row needs no line break after it: `end` is then the size, and `at` moves one past
    // it, which ends the loop.
    if (end == std::string::npos) end = rows.size();
    const std::string row = rows.substr(at, end - at);
    // A heading opens a group after a blank line.
    if (row.find('\t') == std::string::npos) text += "\n";
    text += HelpLine(row);
    at = end + 1;
  }
  return text + "\n" + CliTextOf(CliText::HelpTail) + "\n";
}

std::optional<int> ParseOptions(int argc, char** argv, Options& options, std::string& out,
                                std::string& err) {
  CLI::App app{"", "lorvex-convert"};
  // Removes CLI11's built-in help flag, so that -h and --help can be defined below and answered
  // with HelpText.
  app.set_help_flag();
  bool help = false;
  bool version = false;
  // This and `jobs` are taken as text, so that SecondsFrom and JobsFrom decide what is valid, not
  // CLI11's number conversion.
  std::string lockTimeout;
  std::string jobs;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("-c,--codepage", options.codePage)->check(CLI::IsMember({"932", "none"}));
  app.add_flag("-r,--recursive", options.recursive);
  app.add_flag("-x,--one-file-system", options.oneFileSystem);
  // Each --exclude takes one value, so in "--exclude a b" the b is a PATH; without
  // allow_extra_args(false) it would be swallowed as a second pattern. take_all keeps the patterns
  // of repeated options. The same holds for --include.
  app.add_option("--exclude", options.excludes)->allow_extra_args(false)->take_all();
  app.add_option("--include", options.includes)->allow_extra_args(false)->take_all();
  app.add_option("--files0-from", options.files0From);
  auto* check = app.add_flag("--check", options.check);
  auto* info = app.add_flag("--info", options.info);
  check->excludes(info);
  app.add_flag("--json", options.json);
  app.add_flag("-f,--force", options.force);
  app.add_flag("--keep-lf-after-lead-byte", options.keepLfAfterLeadByte);
  app.add_flag("--keep-lone-cr", options.keepLoneCr);
  app.add_flag("--no-add-eol", options.noAddEol);
  app.add_flag("-k,--keep-date", options.keepDate);
  app.add_option("--lock-timeout", lockTimeout);
  app.add_option("-j,--jobs", jobs);
  auto* quiet = app.add_flag("-q,--quiet", options.quiet);
  auto* verbose = app.add_flag("-v,--verbose", options.verbose);
  quiet->excludes(verbose);
  app.add_option("--to", options.to)->check(CLI::IsMember({"crlf", "lf"}));
  app.add_flag("--no-rules", options.noRules);
  app.add_flag("--no-ignore", options.noIgnore);
  app.add_flag("--staged", options.staged);
  app.add_flag("--list-changed", options.listChanged);
  app.add_option("PATH", options.paths);
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      // Thrown from the inner handler so that the outer one catches it and writes it like the
      // errors found below.
      throw UsageError{TextOf(error)};
    }
    // Comes after parsing but before the checks on combinations: "--help --json" shows the help,
    // while an unknown option beside --help is still an error.
    if (help) {
      out = HelpText();
      return kExitDone;
    }
    if (version) {
      out = "lorvex-convert " LORVEX_VERSION "\n";
      return kExitDone;
    }
    // The count catches an option given with an empty value, which is then refused and not taken
    // as absent.
    if (!lockTimeout.empty() || app.count("--lock-timeout")) {
      const auto seconds = SecondsFrom(lockTimeout);
      if (!seconds) throw UsageError{CliTextWith(CliText::UsageLockTimeout, {"--lock-timeout"})};
      options.lockTimeoutSeconds = *seconds;
    }
    options.jobs = DefaultJobs();
    if (app.count("--jobs")) {
      const auto threads = JobsFrom(jobs);
      if (!threads) throw UsageError{CliTextWith(CliText::UsageJobs, {"--jobs"})};
      options.jobs = *threads;
    }
    if (options.json && !options.check && !options.info) {
      throw UsageError{"--json: " + CliTextOf(CliText::JsonNeedsMode)};
    }
    if (options.staged && !options.check) {
      throw UsageError{"--staged: " + CliTextOf(CliText::StagedNeedsCheck)};
    }
    if (!options.files0From.empty() && !options.paths.empty()) {
      throw UsageError{"--files0-from: " + CliTextOf(CliText::Files0WithNames)};
    }
    // "-" is accepted only as the sole operand: alone it passes, with "a.txt" beside it it is
    // refused.
    if (options.paths.size() > 1 &&
        std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end()) {
      throw UsageError{CliTextOf(CliText::StandardInputAlone)};
    }
  } catch (const UsageError& error) {
    err = "lorvex-convert: " + error.text + "\n" + CliTextOf(CliText::UsageHelpHint) + "\n";
    return kExitFailed;
  }
  // No exit code tells the caller to go on with the run; `out` and `err` have not been written to.
  return std::nullopt;
}

}  // namespace lorvex::cli
