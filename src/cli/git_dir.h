// Finding a work tree's repository as git does: the `.git` folder at its top,
// or the git dir that a `.git` file sends git to; the common git dir that a
// linked work tree shares; and core.excludesFile from git's config files.
#pragma once

#include <string>
#include <vector>

#include "cli/rules_files.h"

namespace lorvex::cli {

// A folder that git takes for a git dir, whatever its name: a `HEAD` file and
// `objects` and `refs` folders.
bool IsGitDir(const std::vector<replace::FolderEntry>& entries);

// Whether the folder `folder` holds a `.git`, folder or file, and so is the
// top of a work tree: looked for in `entries` when the walk listed it, else
// on the disk.
bool HoldsGit(const std::string& folder, const std::vector<replace::FolderEntry>* entries);

struct GitDir {
  std::string path;
  // Where `info/` and `config` are: the git dir itself but in a linked work
  // tree.
  std::string common;
};

// The git dir of the work tree whose top is `top`, open as `folder` when the
// walk holds it (else null).
GitDir FindGitDir(const std::string& top, replace::Folder* folder, Unreadable& unreadable);

// core.excludesFile as git finds it: the system's, the user's and then the
// repository's config files, a later one overriding; git's default when none
// sets it.
class ExcludesFileSetting {
 public:
  // The file for the repository whose common git dir is `commonDir`; "" for
  // none. The user's config files are read on the first call only.
  std::string For(const std::string& commonDir, Unreadable& unreadable);

 private:
  bool globalRead_ = false;
  std::string global_;
};

}  // namespace lorvex::cli
