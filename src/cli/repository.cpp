#include "cli/repository.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "files/replace.h"
#include "platform/child_process.h"

namespace lorvex::cli {
namespace {

using replace::EntryKind;
using replace::Failure;
using replace::Folder;
using replace::FolderEntry;

// Git itself passes over an attributes file this large; so does the walk,
// for every rules file.
constexpr std::size_t kMaxRulesFile = 100 * 1024 * 1024;

// The rules files that were there but could not be read: the files they
// speak of are left alone, never converted under rules half known.
using Unreadable = std::vector<std::pair<std::string, Failure>>;

void TellUnreadable(const std::string& path, const Failure& failure, Unreadable& unreadable) {
  // Only a file that is there and cannot be read: no file, a folder, a link
  // or a FIFO by that name is no rules file, as for git.
  if (failure.what == replace::Refusal::System && !replace::IsNotFound(failure)) {
    unreadable.emplace_back(path, failure);
  }
}

// The text of the regular file `name` in `folder`, read without following a
// link; false when there is none, or none that may be read (added to
// `unreadable` unless it is simply not there).
bool ReadSmall(Folder& folder, const std::string& name, std::string& text, Unreadable& unreadable,
               bool journalListed = true) {
  Failure failure;
  const std::string path = replace::JoinPath(folder.Path(), name);
  if (replace::ReadSmallFile(replace::FileRef{&folder, name, path}, kMaxRulesFile, text, failure,
                             journalListed)) {
    return true;
  }
  TellUnreadable(path, failure, unreadable);
  return false;
}

bool ReadPath(const std::string& path, std::string& text, Unreadable& unreadable) {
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
  return ReadSmall(*folder, name, text, unreadable);
}

// Whether a listing holds a journal of an interrupted write-back: without
// one, the rules files of the folder need not be looked for one each.
bool JournalListed(const std::vector<FolderEntry>* entries) {
  if (!entries) return true;
  return std::any_of(entries->begin(), entries->end(), [](const FolderEntry& e) {
    replace::TemporaryName parsed;
    return replace::ParseTemporaryName(e.name, parsed) && parsed.journal;
  });
}

bool Has(const std::vector<FolderEntry>& entries, const char* name, EntryKind kind) {
  // The listing's order is the platform's; a folder's few rules files are
  // looked for once each.
  return std::any_of(entries.begin(), entries.end(),
                     [&](const FolderEntry& e) { return e.kind == kind && e.name == name; });
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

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
      std::string section = Trim(line.substr(1, close == std::string::npos ? 0 : close - 1));
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      inCore = section == "core";
      if (close == std::string::npos) continue;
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
        break;
      } else {
        parsed += c;
      }
    }
    value = quoted ? parsed : Trim(parsed);
    found = true;
  }
}

}  // namespace

bool IsGitDir(const std::vector<FolderEntry>& entries) {
  return Has(entries, "HEAD", EntryKind::File) && Has(entries, "objects", EntryKind::Folder) &&
         Has(entries, "refs", EntryKind::Folder);
}

void AbsoluteParts(const std::string& path, std::string& root, std::vector<std::string>& parts) {
  std::string full = path;
#ifdef _WIN32
  for (char& c : full) {
    if (c == '\\') c = '/';
  }
  const bool absolute =
      (full.size() >= 3 && full[1] == ':' && full[2] == '/') || full.rfind("//", 0) == 0;
  if (!absolute) {
    const std::string here = CurrentFolderPath();
    // "C:name" and "/name" are relative to a drive: taken from the current one.
    if (full.size() >= 2 && full[1] == ':') full = full.substr(2);
    full = full.rfind('/', 0) == 0 ? here.substr(0, 2) + full : Join(here, full);
  }
  if (full.rfind("//", 0) == 0) {
    root = "//";
    full = full.substr(2);
  } else {
    root = full.substr(0, 3);
    full = full.substr(3);
  }
#else
  if (full.empty() || full[0] != '/') {
    // The program never changes its folder: asked once, not for each name.
    static const std::string here = CurrentFolderPath();
    full = Join(here, full);
  }
  root.assign(1, '/');
#endif
  parts.clear();
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
}

struct RepositoryRules::Level {
  std::string folder;  // absolute
  std::string shown;   // as messages name it
  int repository = -1;
  std::string inRepository;  // the folder's path below the top: "" or "a/b/"
  bool startsRepository = false;
  bool pushedGit = false;
  bool pushedEditorConfig = false;
  // A rules file here or above that could not be read; empty when none.
  std::string unreadable;
};

struct RepositoryRules::Repository {
  std::string top;
  rules::GitAttributes attributes;
  rules::GitIgnore ignore;
};

RepositoryRules::RepositoryRules(bool attributes, bool ignore, rules::Target defaultTarget)
    : attributes_(attributes), ignore_(ignore), defaultTarget_(defaultTarget) {}

RepositoryRules::~RepositoryRules() = default;

std::vector<std::pair<std::string, Failure>> RepositoryRules::TakeUnreadable() {
  return std::exchange(unreadable_, {});
}

std::string RepositoryRules::WorkTreeTop() const {
  if (levels_.empty() || levels_.back()->repository < 0) return {};
  return repositories_[static_cast<std::size_t>(levels_.back()->repository)]->top;
}

std::string RepositoryRules::ExcludesFile(const std::string& commonDir) {
  if (!globalRead_) {
    globalRead_ = true;
    const std::string home = HomeFolder();
    std::string xdg = Environment("XDG_CONFIG_HOME");
    if (xdg.empty() && !home.empty()) xdg = Join(home, ".config");
    bool found = false;
    std::string text;
#ifndef _WIN32
    if (Environment("GIT_CONFIG_NOSYSTEM").empty() && ReadPath("/etc/gitconfig", text, unreadable_))
      ExcludesFileIn(text, globalExcludesFile_, found);
#endif
    if (!xdg.empty() && ReadPath(Join(xdg, "git/config"), text, unreadable_))
      ExcludesFileIn(text, globalExcludesFile_, found);
    if (!home.empty() && ReadPath(Join(home, ".gitconfig"), text, unreadable_))
      ExcludesFileIn(text, globalExcludesFile_, found);
    // Unset, git reads its default.
    if (!found && !xdg.empty()) globalExcludesFile_ = Join(xdg, "git/ignore");
  }
  std::string value = globalExcludesFile_;
  bool found = false;
  std::string text;
  if (ReadPath(Join(commonDir, "config"), text, unreadable_)) ExcludesFileIn(text, value, found);
  if (value.rfind("~/", 0) == 0) value = Join(HomeFolder(), value.substr(2));
  return value;
}

void RepositoryRules::StartRepository(Level& level, replace::Folder* folder) {
  auto repository = std::make_unique<Repository>();
  repository->top = level.folder;
  // The git dir: the folder ".git", or where a file ".git" sends git.
  std::string gitDir = Join(level.folder, ".git");
  std::string gitFile;
  bool isFile = false;
  // Only a file ".git" is read: a folder by that name is the git dir itself.
  EntryKind kind = EntryKind::Folder;
  const bool examined = !replace::Examine(gitDir, kind);
  if (examined && kind == EntryKind::File) {
    isFile = folder ? ReadSmall(*folder, ".git", gitFile, unreadable_)
                    : ReadPath(gitDir, gitFile, unreadable_);
  }
  if (isFile) {
    const std::string line = Trim(gitFile.substr(0, gitFile.find('\n')));
    if (line.rfind("gitdir:", 0) == 0) {
      const std::string target = Trim(line.substr(7));
      std::string root;
      std::vector<std::string> parts;
      const bool absolute =
          !target.empty() && (target[0] == '/' || (target.size() > 1 && target[1] == ':'));
      AbsoluteParts(absolute ? target : Join(level.folder, target), root, parts);
      gitDir = root;
      for (const std::string& part : parts) gitDir = Join(gitDir, part);
    }
  }
  // A linked work tree's info/ and config are in the common git dir.
  std::string commonDir = gitDir;
  std::string common;
  if (ReadPath(Join(gitDir, "commondir"), common, unreadable_)) {
    common = Trim(common.substr(0, common.find('\n')));
    if (!common.empty()) {
      const bool absolute = common[0] == '/' || (common.size() > 1 && common[1] == ':');
      commonDir = absolute ? common : Join(gitDir, common);
    }
  }
  std::string text;
  if (attributes_ && ReadPath(Join(commonDir, "info/attributes"), text, unreadable_)) {
    repository->attributes.SetInfoAttributes(text, Join(commonDir, "info/attributes"));
  }
  if (ignore_) {
    const std::string excludes = ExcludesFile(commonDir);
    if (!excludes.empty() && ReadPath(excludes, text, unreadable_)) {
      repository->ignore.SetExcludesFile(text, excludes);
    }
    if (ReadPath(Join(commonDir, "info/exclude"), text, unreadable_)) {
      repository->ignore.SetInfoExclude(text, Join(commonDir, "info/exclude"));
    }
  }
  level.startsRepository = true;
  level.repository = static_cast<int>(repositories_.size());
  level.inRepository.clear();
  repositories_.push_back(std::move(repository));
}

void RepositoryRules::PushLevel(std::unique_ptr<Level> level, Folder* folder,
                                const std::vector<FolderEntry>* entries) {
  if (!levels_.empty()) level->unreadable = levels_.back()->unreadable;
  const std::size_t unreadableBefore = unreadable_.size();
  struct MarkUnreadable {
    Level& level;
    const std::vector<std::pair<std::string, Failure>>& unreadable;
    std::size_t before;
    ~MarkUnreadable() {
      if (unreadable.size() != before) level.unreadable = unreadable[before].first;
    }
  } mark{*level, unreadable_, unreadableBefore};
  if (!attributes_ && !ignore_) {
    levels_.push_back(std::move(level));
    return;
  }
  std::unique_ptr<Folder> opened;
  if (!folder) {
    Failure failure;
    opened = Folder::Open(level->folder, failure);
    folder = opened.get();
  }
  // Without a listing, a name is looked for by opening it.
  const auto present = [&](const char* name) {
    if (entries) return Has(*entries, name, EntryKind::File);
    return folder != nullptr;
  };
  bool gitHere = false;
  if (entries) {
    gitHere = Has(*entries, ".git", EntryKind::Folder) || Has(*entries, ".git", EntryKind::File);
  } else {
    EntryKind kind;
    gitHere = !replace::Examine(Join(level->folder, ".git"), kind) &&
              (kind == EntryKind::Folder || kind == EntryKind::File);
  }
  if (gitHere) StartRepository(*level, folder);
  const bool journalListed = JournalListed(entries);
  std::string text;
  if (level->repository >= 0) {
    Repository& repository = *repositories_[static_cast<std::size_t>(level->repository)];
    const std::string here = level->inRepository.empty()
                                 ? std::string()
                                 : level->inRepository.substr(0, level->inRepository.size() - 1);
    if (attributes_) {
      text.clear();
      if (present(".gitattributes") && folder)
        ReadSmall(*folder, ".gitattributes", text, unreadable_, journalListed);
      repository.attributes.Push(here, text, Join(level->shown, ".gitattributes"));
    }
    if (ignore_) {
      text.clear();
      if (present(".gitignore") && folder)
        ReadSmall(*folder, ".gitignore", text, unreadable_, journalListed);
      repository.ignore.Push(here, text, Join(level->shown, ".gitignore"));
    }
    level->pushedGit = true;
  }
  if (attributes_) {
    text.clear();
    if (present(".editorconfig") && folder)
      ReadSmall(*folder, ".editorconfig", text, unreadable_, journalListed);
    editorConfig_.Push(level->folder, text, Join(level->shown, ".editorconfig"));
    level->pushedEditorConfig = true;
  }
  levels_.push_back(std::move(level));
}

void RepositoryRules::Leave() {
  if (levels_.empty()) return;
  Level& level = *levels_.back();
  if (level.pushedGit) {
    Repository& repository = *repositories_[static_cast<std::size_t>(level.repository)];
    if (attributes_) repository.attributes.Pop();
    if (ignore_) repository.ignore.Pop();
  }
  if (level.pushedEditorConfig) editorConfig_.Pop();
  if (level.startsRepository) repositories_.pop_back();
  levels_.pop_back();
  if (!parts_.empty() && levels_.size() <= parts_.size()) parts_.pop_back();
}

void RepositoryRules::MoveTo(const std::string& folderPath) {
  std::string root;
  std::vector<std::string> parts;
  AbsoluteParts(folderPath, root, parts);
  if (root != root_) {
    while (!levels_.empty()) Leave();
    root_ = root;
    parts_.clear();
  }
  // Level 0 is the root; level i+1 is parts[i].
  std::size_t keep = 0;
  if (!levels_.empty()) {
    keep = 1;
    while (keep <= parts.size() && keep <= parts_.size() && parts[keep - 1] == parts_[keep - 1])
      ++keep;
  }
  while (levels_.size() > keep) Leave();
  parts_.resize(levels_.empty() ? 0 : levels_.size() - 1);
  while (levels_.size() <= parts.size()) {
    auto level = std::make_unique<Level>();
    if (levels_.empty()) {
      level->folder = root_;
    } else {
      const Level& outer = *levels_.back();
      const std::string& name = parts[levels_.size() - 1];
      level->folder = Join(outer.folder, name);
      level->repository = outer.repository;
      if (outer.repository >= 0) level->inRepository = outer.inRepository + name + "/";
      parts_.push_back(name);
    }
    level->shown = level->folder;
    // The folder itself by the name the user gave it.
    if (levels_.size() == parts.size()) {
      level->shown = folderPath;
      while (level->shown.size() > 1 && IsSeparator(level->shown.back())) level->shown.pop_back();
    }
    PushLevel(std::move(level), nullptr, nullptr);
  }
}

void RepositoryRules::Enter(Folder& folder, const std::string& name,
                            const std::vector<FolderEntry>& entries) {
  auto level = std::make_unique<Level>();
  const Level* outer = levels_.empty() ? nullptr : levels_.back().get();
  level->folder = outer ? Join(outer->folder, name) : name;
  level->shown = folder.Path();
  if (outer && outer->repository >= 0) {
    level->repository = outer->repository;
    level->inRepository = outer->inRepository + name + "/";
  }
  parts_.push_back(name);
  PushLevel(std::move(level), &folder, &entries);
}

const std::string& RepositoryRules::Path(const std::string& folder, const std::string& name,
                                         bool separator) const {
  path_.assign(folder);
  if (separator && !path_.empty() && !IsSeparator(path_.back())) path_.push_back('/');
  path_.append(name);
  return path_;
}

bool RepositoryRules::Ignored(const std::string& name, bool isFolder) const {
  if (!ignore_ || levels_.empty()) return false;
  const Level& level = *levels_.back();
  if (level.repository < 0) return false;
  return repositories_[static_cast<std::size_t>(level.repository)]->ignore.IsIgnored(
      Path(level.inRepository, name, false), isFolder);
}

rules::GitAttributesResult RepositoryRules::GitAttributesFor(const std::string& name) const {
  if (!attributes_ || levels_.empty()) return {};
  const Level& level = *levels_.back();
  if (level.repository < 0) return {};
  return repositories_[static_cast<std::size_t>(level.repository)]->attributes.Lookup(
      Path(level.inRepository, name, false));
}

rules::FileRule RepositoryRules::RuleFor(const std::string& name) const {
  if (!attributes_ || levels_.empty()) {
    rules::FileRule rule;
    rule.target = defaultTarget_;
    return rule;
  }
  const Level& level = *levels_.back();
  if (!level.unreadable.empty()) {
    rules::FileRule rule;
    rule.target = rules::Target::LeaveAlone;
    rule.origin.file = level.unreadable;
    rule.why = kRulesUnreadable;
    return rule;
  }
  // One after the other: both build their path in `path_`.
  const rules::GitAttributesResult git = GitAttributesFor(name);
  return rules::Decide(git, editorConfig_.Lookup(Path(level.folder, name, true)), defaultTarget_);
}

}  // namespace lorvex::cli
