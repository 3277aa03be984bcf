/*
 * Turns an operand into calls of the visit callback, each with a file and the rule that applies to
 * it. Operand expands and examines the paths, then visits a named file directly or hands an opened
 * folder to WalkFolder, which goes down depth first. The position of rules_ is shared state:
 * MoveTo sets it for an operand, and Enter and Leave bracket each child folder, so RuleFor and
 * Ignored answer for the folder at hand. A failure is reported and the walk goes on with the next
 * entry or path.
 */
#include "cli/walk.h"

#include <cerrno>
#include <vector>

#include "cli/messages.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {

using replace::EntryKind;
using replace::Failure;
using replace::FileRef;
using replace::Folder;

// Called after each visit and each sweep, so notices come out next to the work that raised them.
void TellNotices(Reporter& reporter) {
  for (const replace::Notice& notice : replace::TakeNotices()) {
    if (notice.failure) {
      reporter.Fail(notice.path, notice.failure);
    } else {
      reporter.Note(notice.path, CliTextWith(notice.writeBack ? CliText::WriteBackCompleted
                                                              : CliText::StaleTemporaryRemoved,
                                             {EscapedName(notice.temporary)}));
    }
  }
}

void Walk::Visit(const FileRef& file, const rules::FileRule& rule) {
  visit_(file, rule);
  TellNotices(reporter_);
}

void Walk::Sweep(Folder& folder, const std::vector<replace::FolderEntry>& entries) {
  if (!tidy_) return;
  replace::RemoveStaleTemporaries(folder, entries);
  TellNotices(reporter_);
}

void Walk::SweepFolderOf(const std::string& path) {
  if (!tidy_ || replace::LeftoversFoundByName()) return;
  const std::string folderPath = replace::FolderPart(path);
  // Recorded before the folder is opened, so one that fails is tried and reported once, however
  // many files are named in it.
  if (!swept_.insert(folderPath).second) return;
  Failure failure;
  const auto folder = Folder::Open(folderPath, failure);
  std::vector<replace::FolderEntry> entries;
  if (folder) failure = folder->List(entries);
  if (!failure) {
    Sweep(*folder, entries);
  } else if (!replace::IsNotFound(failure) && failure.what != replace::Refusal::LinkToFolder) {
    // A folder that is not there is told with the file; one that a link in
    // the path leads to is the user's to follow, but not to sweep.
    reporter_.Fail(folderPath.empty() ? "." : folderPath, failure);
  }
}

void Walk::WalkFolder(Folder& folder, const std::string& relative,
                      const std::vector<replace::FolderEntry>& entries) {
  // The entries were listed before this sweep and may still name temporaries it removed; the
  // IsTemporaryName test below keeps those from being visited.
  Sweep(folder, entries);
  for (const auto& entry : entries) {
    const std::string path = replace::JoinPath(folder.Path(), entry.name);
    // Patterns see the path below the named folder: with relative "src", entry "a.c" gives
    // "src/a.c"; at the top it is just "a.c".
    const std::string below = relative.empty() ? entry.name : relative + "/" + entry.name;
    // A worktree's or submodule's ".git" is a file, and no text of the user's
    // either.
    if (entry.name == ".git") continue;
    if (entry.kind == EntryKind::Folder) {
      // Tested before opening, so a folder left out cannot cause a failure report.
      if (IsVersionControlFolder(entry.name) || !patterns_.EntersFolder(below, entry.name) ||
          rules_.Ignored(entry.name, true))
        continue;
      Failure failure;
      const auto child = folder.OpenChild(entry.name, failure);
      if (child && oneFileSystem_ && child->Device() != device_) continue;
      std::vector<replace::FolderEntry> childEntries;
      if (child) failure = child->List(childEntries);
      if (failure) {
        reporter_.Fail(child ? child->Path() : path, failure);
        continue;
      }
      // A bare repository, or a submodule's under .git/modules: its refs and
      // objects are git's alone.
      if (IsGitDir(childEntries)) continue;
      rules_.Enter(*child, entry.name, childEntries);
      TellUnreadableRules();
      WalkFolder(*child, below, childEntries);
      rules_.Leave();
    } else if (entry.kind == EntryKind::File && !replace::IsTemporaryName(entry.name) &&
               patterns_.TakesFile(below, entry.name) && !rules_.Ignored(entry.name, false)) {
      // The FileRef points to this folder, so it must not be kept beyond the visit.
      Visit(FileRef{&folder, entry.name, path}, rules_.RuleFor(entry.name));
    }
  }
}

void Walk::TellUnreadableRules() {
  for (const auto& [path, failure] : rules_.TakeUnreadable()) reporter_.Fail(path, failure);
}

void Walk::Operand(const std::string& operand) {
  std::vector<std::string> paths;
  if (const Failure failure = replace::ExpandWildcards(operand, paths)) {
    reporter_.Fail(operand, failure);
    return;
  }
  for (const std::string& path : paths) {
    EntryKind kind;
    if (const Failure failure = replace::Examine(path, kind)) {
      reporter_.Fail(path, failure);
      continue;
    }
    switch (kind) {
      case EntryKind::File:
      case EntryKind::LinkToFile:
        SweepFolderOf(path);
        rules_.MoveTo(replace::FolderPart(path));
        TellUnreadableRules();
        // RuleFor gets the name without its folder part, as rules_ has just been moved to that
        // folder.
        Visit(FileRef::Named(path), rules_.RuleFor(path.substr(replace::FolderPart(path).size())));
        break;
      case EntryKind::Folder:
        if (recursive_) {
          Failure failure;
          const auto folder = Folder::Open(path, failure);
          std::vector<replace::FolderEntry> entries;
          if (folder) failure = folder->List(entries);
          if (failure) {
            reporter_.Fail(path, failure);
            break;
          }
          // Set before the descent, because WalkFolder compares each child with it; each named
          // folder brings its own device.
          device_ = folder->Device();
          rules_.MoveTo(path);
          TellUnreadableRules();
          WalkFolder(*folder, "", entries);
        } else {
          reporter_.Fail(path, Failure::Of(replace::Refusal::Folder));
        }
        break;
      case EntryKind::LinkToFolder:
        reporter_.Fail(path, Failure::Of(replace::Refusal::LinkToFolder));
        break;
      case EntryKind::Other:
        reporter_.Fail(path, Failure::Of(replace::Refusal::NotRegular));
        break;
    }
  }
}

}  // namespace lorvex::cli
