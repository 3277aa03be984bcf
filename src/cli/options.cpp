#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "platform/cli_texts.h"

namespace lorvex::cli {
namespace {

constexpr const char* kWhatItDoes =
    "What a conversion does:\n"
    "  Every line break becomes CR LF: every lone LF and every lone CR becomes\n"
    "  CR LF and CR LF stays. A last line without a break gets one (not with\n"
    "  --no-add-eol). The text ends at the first EOF character (0x1A, SUB):\n"
    "  trailing SUBs are dropped, and a file with other data after one is left\n"
    "  as it is. UTF-16 with a byte-order mark is converted in 16-bit units.\n"
    "  Binary files (a NUL byte, or a UTF-16 byte-order mark on an odd number\n"
    "  of bytes) are left alone unless --force is given.\n"
    "  The one difference from the window program lorvex.exe: it keeps an LF\n"
    "  that follows a lead byte of the code page (Shift-JIS under --codepage\n"
    "  932), and so does --keep-lf-after-lead-byte, byte for byte. No Shift-JIS\n"
    "  character ends in LF, so that rule only leaves bare LFs in text that is\n"
    "  not Shift-JIS (EUC-JP, Latin-1, broken UTF-8).\n"
    "\n"
    "--check prints one line per file that would change, with the first line\n"
    "that would (editors and CI problem matchers can jump to it):\n"
    "  PATH:LINE: N lone LF, N lone CR[, no line break at the end]\n"
    "    [, EOF character (0x1A) at the end]\n"
    "\n"
    "--json records (one object per file and line; names and texts in UTF-8):\n"
    "  path, encoding (ascii, utf-8, utf-16le, utf-16be, shift-jis, 8-bit,\n"
    "  binary), outcome (converted, unchanged, binary, data-after-eof), line\n"
    "  (the first line that would change, or null). --check adds wouldChange,\n"
    "  lf, cr, addsBreakAtEnd, removesSub; --info adds crlf, lf, cr,\n"
    "  endsWithBreak, sub, nul, bom, size. A file that fails is a record with\n"
    "  path and error (the message), beside the other fields if any.\n"
    "\n"
    "Files are replaced in place through a temporary file .NAME.lorvex-XXXXXX\n"
    "in the same folder. A file that needs no change is not written. Mode,\n"
    "owner, group, extended attributes and links are kept. Files that are not\n"
    "writable, that change during the conversion, or that another process\n"
    "holds longer than --lock-timeout are left as they are. Temporary files\n"
    "that an interrupted run left behind are removed, and a write-back into a\n"
    "hard-linked file that it left unfinished is completed, with a note.\n"
    "\n"
    "With no PATH, or with -, standard input is converted to standard output.\n"
    "\n"
    "Exit status: 0 all done; 1 --check found files that would change;\n"
    "2 a usage error, or some file failed (the others are still processed).";

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options, std::string& out,
                                std::string& err) {
  CLI::App app{"Rewrites text files in place so that every line break becomes CR LF.",
               "lorvex-convert"};
  app.set_version_flag("--version", "lorvex-convert " LORVEX_VERSION);
  app.add_option("-c,--codepage", options.codePage,
                 "Two-byte characters of files that are not UTF-8: 932 (Shift-JIS)\n"
                 "or none. Default: the ANSI code page on Windows; elsewhere 932\n"
                 "under a Shift-JIS locale, none otherwise.")
      ->check(CLI::IsMember({"932", "none"}))
      ->option_text("932|none");
  app.add_flag("-r,--recursive", options.recursive,
               "Convert the files in folders and their subfolders, sorted.\n"
               "Links to folders are not followed; entries that are not\n"
               "regular files are skipped, and so are the folders of\n"
               "version control (.git, .hg, .svn, .bzr, _darcs, CVS, .jj)\n"
               "unless named themselves.");
  app.add_option("--exclude", options.excludes,
                 "With -r: leave out files and folders that match GLOB.\n"
                 "Without '/', GLOB matches a name at any depth; with '/',\n"
                 "the path below the named folder. * ? [...] and ** work.\n"
                 "Repeatable.")
      ->option_text("GLOB")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--include", options.includes,
                 "With -r: only files that match some GLOB. Repeatable.")
      ->option_text("GLOB")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--files0-from", options.files0From,
                 "Take the names from FILE, each ended by a NUL byte\n"
                 "(- : standard input), as from git ls-files -z.")
      ->option_text("FILE");
  auto* check = app.add_flag("--check", options.check,
                             "Change nothing; list the files that would change as\n"
                             "PATH:LINE: what would change. Exit 1 if any.");
  auto* info = app.add_flag("--info", options.info,
                            "Change nothing; print for each file: CR LF, LF and CR\n"
                            "counts, last-line break, SUB, NUL, byte-order mark,\n"
                            "size, encoding.");
  check->excludes(info);
  app.add_flag("--json", options.json, "With --check or --info: one JSON object per line.");
  app.add_flag("-f,--force", options.force, "Convert binary files too.");
  app.add_flag("--keep-lf-after-lead-byte", options.keepLfAfterLeadByte,
               "Keep an LF that follows a lead byte of the code page, as\n"
               "lorvex.exe does: the same bytes as the window program.");
  app.add_flag("--no-add-eol", options.noAddEol,
               "Leave a last line without a line break as it is.");
  app.add_flag("-k,--keep-date", options.keepDate, "Keep the modification time.");
  app.add_option("--lock-timeout", options.lockTimeoutSeconds,
                 "How long to wait for a file that another process has locked\n"
                 "before leaving it as it is (default 10).")
      ->check(CLI::Range(0.0, 86400.0))
      ->option_text("SECONDS");
  auto* quiet = app.add_flag("-q,--quiet", options.quiet,
                             "No notes, no progress line; errors are still printed.");
  auto* verbose =
      app.add_flag("-v,--verbose", options.verbose, "One line per file: what was changed.");
  quiet->excludes(verbose);
  app.add_option("PATH", options.paths, "Files (folders with -r); - or none: standard input.")
      ->option_text("...");
  app.footer(kWhatItDoes);
  try {
    app.parse(argc, argv);
    if (options.json && !options.check && !options.info) {
      throw CLI::ValidationError("--json", "needs --check or --info");
    }
    if (!options.files0From.empty() && !options.paths.empty()) {
      throw CLI::ValidationError("--files0-from", "cannot be given with names");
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
