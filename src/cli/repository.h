// The repository's rules as the walk meets them: a level for each folder from
// the root down to the one the walk is in, with its `.gitattributes`,
// `.gitignore` and `.editorconfig`, and the repositories whose work trees'
// tops are among them; then each file's rule looked up on the innermost
// level. The files are read by rules_files.h, the git dir found by git_dir.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/git_dir.h"  // IsGitDir too, which the walk asks here
#include "cli/rules_files.h"
#include "files/folder.h"
#include "rules/repository_rules.h"

namespace lorvex::cli {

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

  bool attributes_;
  bool ignore_;
  rules::Target defaultTarget_;
  std::string root_;                // "/" or "C:/"
  std::vector<std::string> parts_;  // of the innermost level below the root
  std::vector<std::unique_ptr<Level>> levels_;
  std::vector<std::unique_ptr<Repository>> repositories_;
  rules::EditorConfig editorConfig_;
  ExcludesFileSetting excludesFile_;
  Unreadable unreadable_;
  mutable std::string path_;
};

// The `why` of a file whose rules could not all be read: it is left alone,
// and that is a failure of the file.
inline constexpr const char* kRulesUnreadable = "rules unreadable";

}  // namespace lorvex::cli
