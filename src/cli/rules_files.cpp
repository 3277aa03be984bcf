#include "cli/rules_files.h"

#include <algorithm>

#include "cli/rules_paths.h"
#include "files/replace.h"

namespace lorvex::cli {
namespace {

using replace::EntryKind;
using replace::Failure;
using replace::Folder;
using replace::FolderEntry;

// Git itself passes over an attributes file this large; so does the walk,
// for every rules file.
constexpr std::size_t kMaxRulesFile = 100 * 1024 * 1024;

void TellUnreadable(const std::string& path, const Failure& failure, Unreadable& unreadable) {
  // Only a file that is there and cannot be read: no file, a folder, a link
  // or a FIFO by that name is no rules file, as for git.
  if (failure.what == replace::Refusal::System && !replace::IsNotFound(failure)) {
    unreadable.emplace_back(path, failure);
  }
}

}  // namespace

bool ReadRulesFile(Folder& folder, const std::string& name, std::string& text,
                   Unreadable& unreadable, bool journalListed) {
  Failure failure;
  const std::string path = replace::JoinPath(folder.Path(), name);
  if (replace::ReadSmallFile(replace::FileRef{&folder, name, path}, kMaxRulesFile, text, failure,
                             journalListed)) {
    return true;
  }
  TellUnreadable(path, failure, unreadable);
  return false;
}

bool ReadRulesPath(const std::string& path, std::string& text, Unreadable& unreadable) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folderPath = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  Failure failure;
  const auto folder = Folder::Open(folderPath, failure);
  if (!folder) {
    TellUnreadable(path, failure, unreadable);
    return false;
  }
  return ReadRulesFile(*folder, name, text, unreadable);
}

bool Listed(const std::vector<FolderEntry>& entries, const char* name, EntryKind kind) {
  // The listing's order is the platform's; a folder's few rules files are
  // looked for once each.
  return std::any_of(entries.begin(), entries.end(),
                     [&](const FolderEntry& e) { return e.kind == kind && e.name == name; });
}

bool JournalListed(const std::vector<FolderEntry>* entries) {
  // Without one, the rules files of the folder need not be looked for one
  // each.
  if (!entries) return true;
  return std::any_of(entries->begin(), entries->end(), [](const FolderEntry& e) {
    replace::TemporaryName parsed;
    return replace::ParseTemporaryName(e.name, parsed) && parsed.journal;
  });
}

void ReadFolderRules(Folder* folder, const std::vector<FolderEntry>* entries, const char* name,
                     bool journalListed, std::string& text, Unreadable& unreadable) {
  text.clear();
  // Without a listing, a name is looked for by opening it.
  const bool present = entries ? Listed(*entries, name, EntryKind::File) : folder != nullptr;
  if (present && folder) ReadRulesFile(*folder, name, text, unreadable, journalListed);
}

void ReadInfoAttributes(const std::string& commonDir, rules::GitAttributes& attributes,
                        Unreadable& unreadable) {
  std::string text;
  if (ReadRulesPath(Join(commonDir, "info/attributes"), text, unreadable)) {
    attributes.SetInfoAttributes(text, Join(commonDir, "info/attributes"));
  }
}

void ReadExcludes(const std::string& excludesFile, const std::string& commonDir,
                  rules::GitIgnore& ignore, Unreadable& unreadable) {
  std::string text;
  if (!excludesFile.empty() && ReadRulesPath(excludesFile, text, unreadable)) {
    ignore.SetExcludesFile(text, excludesFile);
  }
  if (ReadRulesPath(Join(commonDir, "info/exclude"), text, unreadable)) {
    ignore.SetInfoExclude(text, Join(commonDir, "info/exclude"));
  }
}

}  // namespace lorvex::cli
