/*
 * Finds a repository's git directory and the ignore file that core.excludesFile names. FindGitDir
 * follows a ".git" file to the real directory, then a "commondir" file to the directory that
 * linked worktrees share. ExcludesFileSetting::For reads the config in such a common directory on
 * top of the user's settings, which it reads once and keeps for later repositories.
 */
#include "cli/git_dir.h"

#include <cctype>
#include <cstdlib>

#include "cli/rules_paths.h"
#include "files/replace.h"

namespace lorvex::cli {
namespace {

using replace::EntryKind;
using replace::FolderEntry;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
#ifdef _WIN32
  if (home.empty()) home = Environment("USERPROFILE");
#endif
  return home;
}

// Dropping the carriage return lets files with CR LF line ends read like those with LF. Text of
// blanks alone returns early, before the length is worked out from two found positions.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of core.excludesFile in one git config file's text, as git reads
// the value: quotes removed, \" \\ \n \t undone, a comment cut off.
// `found` is set when the file sets it.
void ExcludesFileIn(const std::string& text, std::string& value, bool& found) {
  bool inCore = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      // A header without its closing bracket gives an empty name, which also ends the core
      // section. A subsection stays in the name, so [core "x"] is not taken for core.
      std::string section = Trim(line.substr(1, close == std::string::npos ? 0 : close - 1));
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inCore = section == "core";
      if (close == std::string::npos) continue;
      // A setting may follow its header on the same line, as in "[core] excludesFile = x".
      line = Trim(line.substr(close + 1));
      if (line.empty()) continue;
    }
    if (!inCore) continue;
    const std::size_t equals = line.find('=');
    std::string key = Trim(line.substr(0, equals));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != "excludesfile" || equals == std::string::npos) continue;
    std::string raw = Trim(line.substr(equals + 1));
    std::string parsed;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\' && i + 1 < raw.size()) {
        const char next = raw[++i];
        parsed += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      } else if ((c == '#' || c == ';') && !quoted) {
        // "ignore # mine" stops here with "ignore ", and the trim after the loop takes off the
        // blank left before the mark.
        break;
      } else {
        parsed += c;
      }
    }
    value = quoted ? parsed : Trim(parsed);
    // Left alone when the key is missing, as is `value`, so a caller can pass both through several
    // files and the last setting wins.
    found = true;
  }
}

}  // namespace

bool IsGitDir(const std::vector<FolderEntry>& entries) {
  return Listed(entries, "HEAD", EntryKind::File) &&
         Listed(entries, "objects", EntryKind::Folder) &&
         Listed(entries, "refs", EntryKind::Folder);
}

// Uses the folder's listing when the caller has one and asks the file system otherwise. A file
// counts as well as a folder, since a linked worktree has a ".git" file.
bool HoldsGit(const std::string& folder, const std::vector<FolderEntry>* entries) {
  if (entries) {
    return Listed(*entries, ".git", EntryKind::Folder) || Listed(*entries, ".git", EntryKind::File);
  }
  EntryKind kind;
  // `kind` has no value until Examine succeeds, so it must be tested second.
  return !replace::Examine(Join(folder, ".git"), kind) &&
         (kind == EntryKind::Folder || kind == EntryKind::File);
}

GitDir FindGitDir(const std::string& top, replace::Folder* folder, Unreadable& unreadable) {
  GitDir dir;
  // The folder ".git", or where a file ".git" sends git.
  dir.path = Join(top, ".git");
  std::string gitFile;
  bool isFile = false;
  // Only a file ".git" is read: a folder by that name is the git dir itself.
  EntryKind kind = EntryKind::Folder;
  const bool examined = !replace::Examine(dir.path, kind);
  if (examined && kind == EntryKind::File) {
    isFile = folder ? ReadRulesFile(*folder, ".git", gitFile, unreadable)
                    : ReadRulesPath(dir.path, gitFile, unreadable);
  }
  if (isFile) {
    const std::string line = Trim(gitFile.substr(0, gitFile.find('\n')));
    // Without this prefix the path stays top/.git. With it, a relative target is taken from `top`,
    // the folder that holds the file, not from the current folder.
    if (line.rfind("gitdir:", 0) == 0) {
      const std::string target = Trim(line.substr(7));
      std::string root;
      std::vector<std::string> parts;
      const bool absolute =
          !target.empty() && (target[0] == '/' || (target.size() > 1 && target[1] == ':'));
      AbsoluteParts(absolute ? target : Join(top, target), root, parts);
      dir.path = root;
      for (const std::string& part : parts) dir.path = Join(dir.path, part);
    }
  }
  // A repository without a "commondir" file is its own common directory. A relative entry such as
  // "../.." starts from the git directory, so `dir.path` must be final by now.
  dir.common = dir.path;
  std::string common;
  if (ReadRulesPath(Join(dir.path, "commondir"), common, unreadable)) {
    common = Trim(common.substr(0, common.find('\n')));
    if (!common.empty()) {
      const bool absolute = common[0] == '/' || (common.size() > 1 && common[1] == ':');
      dir.common = absolute ? common : Join(dir.path, common);
    }
  }
  return dir;
}

std::string ExcludesFileSetting::For(const std::string& commonDir, Unreadable& unreadable) {
  if (!globalRead_) {
    // Set before the reading, so the files are tried once even when one of them cannot be read.
    globalRead_ = true;
    const std::string home = HomeFolder();
    std::string xdg = Environment("XDG_CONFIG_HOME");
    if (xdg.empty() && !home.empty()) xdg = Join(home, ".config");
    bool found = false;
    std::string text;
#ifndef _WIN32
    if (Environment("GIT_CONFIG_NOSYSTEM").empty() &&
        ReadRulesPath("/etc/gitconfig", text, unreadable))
      ExcludesFileIn(text, global_, found);
#endif
    if (!xdg.empty() && ReadRulesPath(Join(xdg, "git/config"), text, unreadable))
      ExcludesFileIn(text, global_, found);
    // Read last of the global files, so its setting replaces those above. `found` carries over
    // from file to file: the default applies only when none sets the key, and an empty setting
    // counts as set.
    if (!home.empty() && ReadRulesPath(Join(home, ".gitconfig"), text, unreadable))
      ExcludesFileIn(text, global_, found);
    // Unset, git reads its default.
    if (!found && !xdg.empty()) global_ = Join(xdg, "git/ignore");
  }
  // A copy, so that one repository's own setting does not carry over to the next.
  std::string value = global_;
  bool found = false;
  std::string text;
  if (ReadRulesPath(Join(commonDir, "config"), text, unreadable))
    ExcludesFileIn(text, value, found);
  // With HOME at /home/u, "~/ignore" becomes /home/u/ignore. This comes last so that it serves
  // global and repository values alike.
  if (value.rfind("~/", 0) == 0) value = Join(HomeFolder(), value.substr(2));
  return value;
}

}  // namespace lorvex::cli
