#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

// CLI11 names some errors after the program rather than their kind: their
// class tells it.
std::string KindOf(const CLI::Error& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return "ExtrasError";
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) return "ExcludesError";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return "ArgumentMismatch";
  if (dynamic_cast<const CLI::ValidationError*>(&error)) return "ValidationError";
  if (dynamic_cast<const CLI::ConversionError*>(&error)) return "ConversionError";
  return error.get_name();
}

// CLI11's words in the language of the other texts. English keeps the
// parser's own, which say the same.
void UseLanguage(CLI::App& app) {
  if (CliLanguageInUse() == CliLanguage::English) return;
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", CliTextOf(CliText::LabelUsage));
  formatter->label("OPTIONS", CliTextOf(CliText::LabelOptions));
  formatter->label("Positionals", CliTextOf(CliText::LabelPositionals));
  formatter->label("Excludes", CliTextOf(CliText::LabelExcludes));
  app.formatter(formatter);
  app.option_defaults()->group(CliTextOf(CliText::LabelOptions));
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return UsageErrorText(KindOf(error), error.what()) + "\n" + CliTextOf(CliText::UsageHelpHint) +
           "\n";
  });
}

// The first word of `message` that is an option ("--codepage").
std::string OptionIn(const std::string& message) {
  for (std::size_t at = 0; (at = message.find('-', at)) != std::string::npos;) {
    if (at == 0 || message[at - 1] == ' ') {
      const std::size_t end = message.find_first_of(" :,=", at);
      return message.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    ++at;
  }
  return {};
}

}  // namespace

std::string UsageErrorText(const std::string& kind, const std::string& message) {
  if (CliLanguageInUse() == CliLanguage::English) return message;
  const std::string option = OptionIn(message);
  if (kind == "ExtrasError") {
    const std::size_t colon = message.find(": ");
    return CliTextWith(CliText::UsageNotExpected,
                       {colon == std::string::npos ? message : message.substr(colon + 2)});
  }
  if (kind == "ExcludesError") {
    const std::size_t cut = message.find(" excludes ");
    if (cut != std::string::npos) {
      return CliTextWith(CliText::UsageExcludes,
                         {message.substr(0, cut), message.substr(cut + 10)});
    }
  }
  if (kind == "ArgumentMismatch" && !option.empty()) {
    return CliTextWith(CliText::UsageNeedsValue, {option});
  }
  if (kind == "ValidationError" || kind == "ConversionError") {
    // This program's own checks are in the language already.
    if (option == "--codepage" || option == "-c")
      return CliTextWith(CliText::UsageCodePage, {option});
    if (option == "--lock-timeout") return CliTextWith(CliText::UsageLockTimeout, {option});
    if (kind == "ValidationError") return message;
    if (!option.empty()) return CliTextWith(CliText::UsageBadValue, {option});
  }
  return CliTextWith(CliText::UsageOther, {message});
}

std::optional<int> ParseOptions(int argc, char** argv, Options& options, std::string& out,
                                std::string& err) {
  CLI::App app{CliTextOf(CliText::HelpAbout), "lorvex-convert"};
  UseLanguage(app);
  app.set_help_flag("-h,--help", CliTextOf(CliText::HelpHelp));
  app.set_version_flag("--version", "lorvex-convert " LORVEX_VERSION,
                       CliTextOf(CliText::HelpVersion));
  app.add_option("-c,--codepage", options.codePage, CliTextOf(CliText::HelpCodePage))
      ->check(CLI::IsMember({"932", "none"}))
      ->option_text("932|none");
  app.add_flag("-r,--recursive", options.recursive, CliTextOf(CliText::HelpRecursive));
  app.add_option("--exclude", options.excludes, CliTextOf(CliText::HelpExclude))
      ->option_text("GLOB")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--include", options.includes, CliTextOf(CliText::HelpInclude))
      ->option_text("GLOB")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--files0-from", options.files0From, CliTextOf(CliText::HelpFiles0From))
      ->option_text("FILE");
  auto* check = app.add_flag("--check", options.check, CliTextOf(CliText::HelpCheck));
  auto* info = app.add_flag("--info", options.info, CliTextOf(CliText::HelpInfo));
  check->excludes(info);
  app.add_flag("--json", options.json, CliTextOf(CliText::HelpJson));
  app.add_flag("-f,--force", options.force, CliTextOf(CliText::HelpForce));
  app.add_flag("--keep-lf-after-lead-byte", options.keepLfAfterLeadByte,
               CliTextOf(CliText::HelpKeepLfAfterLeadByte));
  app.add_flag("--no-add-eol", options.noAddEol, CliTextOf(CliText::HelpNoAddEol));
  app.add_flag("-k,--keep-date", options.keepDate, CliTextOf(CliText::HelpKeepDate));
  app.add_option("--lock-timeout", options.lockTimeoutSeconds, CliTextOf(CliText::HelpLockTimeout))
      ->check(CLI::Range(0.0, 86400.0))
      ->option_text("SECONDS");
  auto* quiet = app.add_flag("-q,--quiet", options.quiet, CliTextOf(CliText::HelpQuiet));
  auto* verbose = app.add_flag("-v,--verbose", options.verbose, CliTextOf(CliText::HelpVerbose));
  quiet->excludes(verbose);
  app.add_option("--to", options.to, CliTextOf(CliText::HelpTo))
      ->check(CLI::IsMember({"crlf", "lf"}))
      ->option_text("crlf|lf");
  app.add_flag("--no-rules", options.noRules, CliTextOf(CliText::HelpNoRules));
  app.add_flag("--no-ignore", options.noIgnore, CliTextOf(CliText::HelpNoIgnore));
  app.add_flag("--staged", options.staged, CliTextOf(CliText::HelpStaged));
  app.add_flag("--list-changed", options.listChanged, CliTextOf(CliText::HelpListChanged));
  app.add_option("PATH", options.paths, CliTextOf(CliText::HelpPaths))->option_text("...");
  app.footer(CliTextOf(CliText::HelpFooter));
  try {
    app.parse(argc, argv);
    if (options.json && !options.check && !options.info) {
      throw CLI::ValidationError("--json", CliTextOf(CliText::JsonNeedsMode));
    }
    if (options.staged && !options.check) {
      throw CLI::ValidationError("--staged", CliTextOf(CliText::StagedNeedsCheck));
    }
    if (!options.files0From.empty() && !options.paths.empty()) {
      throw CLI::ValidationError("--files0-from", CliTextOf(CliText::Files0WithNames));
    }
    if (options.paths.size() > 1 &&
        std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end()) {
      throw CLI::ValidationError("-", CliTextOf(CliText::StandardInputAlone));
    }
  } catch (const CLI::ParseError& error) {
    std::ostringstream outText;
    std::ostringstream errText;
    const int code = app.exit(error, outText, errText);
    out = outText.str();
    err = errText.str();
    return code == 0 ? kExitDone : kExitFailed;
  }
  return std::nullopt;
}

}  // namespace lorvex::cli
