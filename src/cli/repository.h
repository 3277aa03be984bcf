// The repository's rules as the walk meets them: each folder's
// `.gitattributes`, `.gitignore` and `.editorconfig`, the work tree's top and
// its git dir's `info/attributes` and `info/exclude`, and `core.excludesFile`.
// The rules files are read through the folder the walk holds open, never
// through a link, and only when they are regular files of modest size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/folder.h"
#include "rules/repository_rules.h"

namespace lorvex::cli {

// A folder that git takes for a git dir, whatever its name: a `HEAD` file and
// `objects` and `refs` folders.
bool IsGitDir(const std::vector<replace::FolderEntry>& entries);

class RepositoryRules {
 public:
  // `attributes`: `.gitattributes` and `.editorconfig` decide the targets;
  // `ignore`: `.gitignore` and git's other excludes leave files out.
  RepositoryRules(bool attributes, bool ignore, rules::Target defaultTarget);
  ~RepositoryRules();
  RepositoryRules(const RepositoryRules&) = delete;
  RepositoryRules& operator=(const RepositoryRules&) = delete;

  bool Ignores() const noexcept { return ignore_; }

  // Makes the folder `folderPath` (as the user wrote it; "" for the current
  // one) the innermost level, with every level above it. Levels already in
  // place are kept, so that the named files of one folder read its rules
  // once.
  void MoveTo(const std::string& folderPath);
  // The walk entered the child `name` of the innermost level, open as
  // `folder` and listed as `entries`; Leave when it goes back.
  void Enter(replace::Folder& folder, const std::string& name,
             const std::vector<replace::FolderEntry>& entries);
  void Leave();

  // The rules files met since the last call that were there but could not
  // be read: the files they speak of are left alone.
  std::vector<std::pair<std::string, replace::Failure>> TakeUnreadable();

  // Of an entry of the innermost level.
  bool Ignored(const std::string& name, bool isFolder) const;
  rules::FileRule RuleFor(const std::string& name) const;
  rules::GitAttributesResult GitAttributesFor(const std::string& name) const;

  // The innermost level's work tree top, absolute; empty outside one.
  std::string WorkTreeTop() const;

 private:
  struct Level;
  struct Repository;
  // `folder` and `name` joined in `path_`, which each lookup reuses: a walk
  // asks for every file it meets.
  const std::string& Path(const std::string& folder, const std::string& name, bool separator) const;
  void PushLevel(std::unique_ptr<Level> level, replace::Folder* folder,
                 const std::vector<replace::FolderEntry>* entries);
  void StartRepository(Level& level, replace::Folder* folder);
  std::string ExcludesFile(const std::string& commonDir);

  bool attributes_;
  bool ignore_;
  rules::Target defaultTarget_;
  std::string root_;                // "/" or "C:/"
  std::vector<std::string> parts_;  // of the innermost level below the root
  std::vector<std::unique_ptr<Level>> levels_;
  std::vector<std::unique_ptr<Repository>> repositories_;
  rules::EditorConfig editorConfig_;
  bool globalRead_ = false;
  std::vector<std::pair<std::string, replace::Failure>> unreadable_;
  std::string globalExcludesFile_;
  mutable std::string path_;
};

// The `why` of a file whose rules could not all be read: it is left alone,
// and that is a failure of the file.
inline constexpr const char* kRulesUnreadable = "rules unreadable";

// The path `path` (as the user wrote it) made absolute and without "." or
// "..": the root ("/", "C:/") and the parts below it.
void AbsoluteParts(const std::string& path, std::string& root, std::vector<std::string>& parts);

}  // namespace lorvex::cli
