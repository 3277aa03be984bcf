/*
 * Keeps a stack of folder levels from the root to the current folder and answers questions about a
 * name from the innermost one. MoveTo, for a path, and Enter, for a step of the walk, each prepare
 * a level and give it to PushLevel, which reads the folder's rules files and pushes their text
 * onto the rule sets; Leave pops what the level recorded as pushed. Repositories form a second
 * stack that levels point into by index, so a nested repository takes over until its top folder is
 * left. Read failures gather in `unreadable_` and also mark the level, which makes RuleFor leave
 * its files alone.
 */
#include "cli/repository.h"

#include <utility>

#include "cli/rules_paths.h"

namespace lorvex::cli {

using replace::Failure;
using replace::Folder;
using replace::FolderEntry;

struct RepositoryRules::Level {
  std::string folder;  // absolute
  std::string shown;   // as messages name it
  // Index into `repositories_`, taken over from the outer level unless this folder starts its own;
  // -1 outside any repository.
  int repository = -1;
  std::string inRepository;  // the folder's path below the top: "" or "a/b/"
  bool startsRepository = false;
  // These two tell Leave which rule sets have an entry of this level to pop.
  bool pushedGit = false;
  bool pushedEditorConfig = false;
  // A rules file here or above that could not be read; empty when none.
  std::string unreadable;
};

// Each repository has its own rule sets, so the patterns of an outer one do not reach into a
// nested one.
struct RepositoryRules::Repository {
  std::string top;
  rules::GitAttributes attributes;
  rules::GitIgnore ignore;
};

RepositoryRules::RepositoryRules(bool attributes, bool ignore, rules::Target defaultTarget)
    : attributes_(attributes), ignore_(ignore), defaultTarget_(defaultTarget) {}

// Defined here because the unique_ptr members need Level and Repository to be complete types when
// they are destroyed.
RepositoryRules::~RepositoryRules() = default;

std::vector<std::pair<std::string, Failure>> RepositoryRules::TakeUnreadable() {
  // Empties the list only. The levels keep their own mark, so their files are still left alone
  // after the failures were taken.
  return std::exchange(unreadable_, {});
}

std::string RepositoryRules::WorkTreeTop() const {
  if (levels_.empty() || levels_.back()->repository < 0) return {};
  return repositories_[static_cast<std::size_t>(levels_.back()->repository)]->top;
}

void RepositoryRules::StartRepository(Level& level, replace::Folder* folder) {
  auto repository = std::make_unique<Repository>();
  repository->top = level.folder;
  const GitDir gitDir = FindGitDir(level.folder, folder, unreadable_);
  if (attributes_) ReadInfoAttributes(gitDir.common, repository->attributes, unreadable_);
  if (ignore_) {
    ReadExcludes(excludesFile_.For(gitDir.common, unreadable_), gitDir.common, repository->ignore,
                 unreadable_);
  }
  level.startsRepository = true;
  // The size before the push_back below is the index that the new repository gets.
  level.repository = static_cast<int>(repositories_.size());
  // Paths now count from this folder: an inherited "vendor/lib/" becomes "".
  level.inRepository.clear();
  repositories_.push_back(std::move(repository));
}

void RepositoryRules::PushLevel(std::unique_ptr<Level> level, Folder* folder,
                                const std::vector<FolderEntry>* entries) {
  // An unreadable rules file also covers the folders below it, so the mark passes down from level
  // to level.
  if (!levels_.empty()) level->unreadable = levels_.back()->unreadable;
  const std::size_t unreadableBefore = unreadable_.size();
  // Runs on each way out of PushLevel and names the first failure added since its start: with 2
  // entries before, that is entry 2. The reference stays good after the level is moved into
  // `levels_`, because only the pointer moves, not the Level it points to.
  struct MarkUnreadable {
    Level& level;
    const Unreadable& unreadable;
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
  // If opening fails, `folder` stays null and ReadFolderRules gives empty texts, so the level is
  // still pushed.
  if (!folder) {
    Failure failure;
    opened = Folder::Open(level->folder, failure);
    folder = opened.get();
  }
  // Before any rules are read, so that the `.gitattributes` and `.gitignore` beside a git dir go
  // to the repository that starts here, not to the outer one.
  if (HoldsGit(level->folder, entries)) StartRepository(*level, folder);
  const bool journalListed = JournalListed(entries);
  std::string text;
  if (level->repository >= 0) {
    Repository& repository = *repositories_[static_cast<std::size_t>(level->repository)];
    // The folder without its last slash: "a/b/" becomes "a/b". The top's empty path is kept apart,
    // since its size minus 1 would wrap around.
    const std::string here = level->inRepository.empty()
                                 ? std::string()
                                 : level->inRepository.substr(0, level->inRepository.size() - 1);
    if (attributes_) {
      ReadFolderRules(folder, entries, ".gitattributes", journalListed, text, unreadable_);
      // Pushed even when the text is empty, so that Leave can pop once for each level without
      // knowing which files existed.
      repository.attributes.Push(here, text, Join(level->shown, ".gitattributes"));
    }
    if (ignore_) {
      ReadFolderRules(folder, entries, ".gitignore", journalListed, text, unreadable_);
      repository.ignore.Push(here, text, Join(level->shown, ".gitignore"));
    }
    level->pushedGit = true;
  }
  if (attributes_) {
    ReadFolderRules(folder, entries, ".editorconfig", journalListed, text, unreadable_);
    // One set serves all levels, by absolute folder, so these rules also apply outside
    // repositories and across their borders.
    editorConfig_.Push(level->folder, text, Join(level->shown, ".editorconfig"));
    level->pushedEditorConfig = true;
  }
  levels_.push_back(std::move(level));
}

void RepositoryRules::Leave() {
  if (levels_.empty()) return;
  Level& level = *levels_.back();
  if (level.pushedGit) {
    // The rule sets are popped before the repository that owns them may be dropped below.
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
  // `keep` counts the root and the leading parts that both paths share. From /a/b to /a/c it ends
  // at 2: the root and "a" stay, "b" is left and "c" is pushed.
  if (!levels_.empty()) {
    keep = 1;
    while (keep <= parts.size() && keep <= parts_.size() && parts[keep - 1] == parts_[keep - 1])
      ++keep;
  }
  while (levels_.size() > keep) Leave();
  // Keeps one part fewer than levels, as the root has no part; the loop below takes its next name
  // by that count.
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
      // Trailing separators go, but a single character stays: "src//" is shown as "src", and "/"
      // as itself.
      level->shown = folderPath;
      while (level->shown.size() > 1 && IsSeparator(level->shown.back())) level->shown.pop_back();
    }
    // No open folder and no listing here, so PushLevel opens the folder itself and finds each
    // rules file by trying to open it.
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
  // Added before the push so that parts and levels stay in step, which a later MoveTo relies on to
  // find what it can keep.
  parts_.push_back(name);
  PushLevel(std::move(level), &folder, &entries);
}

// The result refers to the shared buffer and is good only until the next call, even though the
// lookups are const; two threads must not look up at once.
const std::string& RepositoryRules::Path(const std::string& folder, const std::string& name,
                                         bool separator) const {
  if (separator) {
    JoinInto(path_, folder, name);
  } else {
    path_.assign(folder);
    path_.append(name);
  }
  return path_;
}

bool RepositoryRules::Ignored(const std::string& name, bool isFolder) const {
  if (!ignore_ || levels_.empty()) return false;
  const Level& level = *levels_.back();
  if (level.repository < 0) return false;
  // No separator is added, as `inRepository` is empty or ends in one: "src/" and "a.txt" give
  // "src/a.txt".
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
  // Checked before any lookup, because a decision from an incomplete set of rules could convert a
  // file that the unreadable one protects.
  if (!level.unreadable.empty()) {
    rules::FileRule rule;
    rule.target = rules::Target::LeaveAlone;
    rule.origin.file = level.unreadable;
    rule.why = kRulesUnreadable;
    return rule;
  }
  // One after the other: both build their path in `path_`.
  const rules::GitAttributesResult git = GitAttributesFor(name);
  // Git's rules matched the path below the work tree's top, while this lookup takes the absolute
  // path. Outside a repository `git` is an empty result and `.editorconfig` can still count.
  return rules::Decide(git, editorConfig_.Lookup(Path(level.folder, name, true)), defaultTarget_);
}

}  // namespace lorvex::cli
