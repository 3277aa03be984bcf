// Which files an operand names: itself, the matches of a wildcard on
// Windows, or with -r every regular file below a folder, in sorted order.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "cli/reporter.h"
#include "cli/repository.h"
#include "files/folder.h"
#include "rules/patterns.h"

namespace lorvex::cli {

class Walk {
 public:
  // `tidy`: the folders met are swept of the temporary files of interrupted
  // runs (never in a run that changes nothing).
  // `rules`: each file's target, and what git ignores.
  Walk(bool recursive, bool tidy, Patterns patterns, RepositoryRules& rules, Reporter& reporter,
       std::function<void(const replace::FileRef& file, const rules::FileRule& rule)> visit)
      : recursive_(recursive),
        tidy_(tidy),
        patterns_(std::move(patterns)),
        rules_(rules),
        reporter_(reporter),
        visit_(std::move(visit)) {}

  // Calls `visit` for each file; failures of the operand itself or of a
  // folder below it are reported. A link to a folder is never followed, and
  // inside a folder anything that is not a regular file, links included, is
  // passed over without a word, as are this program's own temporary files,
  // the folders of version control, git dirs whatever their name, what git
  // ignores and what the patterns leave out. A file named is taken even when
  // git ignores it.
  void Operand(const std::string& operand);

  // -x: a folder on another file system than the named folder is not
  // entered, as find -xdev does.
  void StayOnFileSystem(bool stay) { oneFileSystem_ = stay; }

 private:
  // `relative`: the folder's path below the named one, '/' between parts.
  void WalkFolder(replace::Folder& folder, const std::string& relative,
                  const std::vector<replace::FolderEntry>& entries);
  void Sweep(replace::Folder& folder, const std::vector<replace::FolderEntry>& entries);
  void SweepFolderOf(const std::string& path);
  // A rules file that is there but cannot be read fails the run; the files
  // it speaks of are left alone.
  void TellUnreadableRules();
  void Visit(const replace::FileRef& file, const rules::FileRule& rule);

  bool recursive_;
  bool tidy_;
  bool oneFileSystem_ = false;
  std::uint64_t device_ = 0;  // of the named folder being walked
  Patterns patterns_;
  RepositoryRules& rules_;
  Reporter& reporter_;
  std::function<void(const replace::FileRef& file, const rules::FileRule& rule)> visit_;
  std::set<std::string> swept_;  // folders of named files
};

// Tells what the platform did on its own: leftovers removed, write-backs
// completed, or why not.
void TellNotices(Reporter& reporter);

}  // namespace lorvex::cli
