#include "cli/walk.h"

#include <cerrno>
#include <vector>

#include "texts/cli_texts.h"

namespace lorvex::cli {

using replace::EntryKind;
using replace::Failure;
using replace::FileRef;
using replace::Folder;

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

void Walk::Visit(const FileRef& file) {
  visit_(file);
  TellNotices(reporter_);
}

void Walk::Sweep(Folder& folder, const std::vector<replace::FolderEntry>& entries) {
  if (!tidy_) return;
  replace::RemoveStaleTemporaries(folder, entries);
  TellNotices(reporter_);
}

void Walk::SweepFolderOf(const std::string& path) {
  if (!tidy_) return;
  const std::string folderPath = replace::FolderPart(path);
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

void Walk::WalkFolder(Folder& folder, const std::string& relative) {
  std::vector<replace::FolderEntry> entries;
  if (const Failure failure = folder.List(entries)) {
    reporter_.Fail(folder.Path(), failure);
    return;
  }
  Sweep(folder, entries);
  for (const auto& entry : entries) {
    const std::string path = replace::JoinPath(folder.Path(), entry.name);
    const std::string below = relative.empty() ? entry.name : relative + "/" + entry.name;
    // A worktree's or submodule's ".git" is a file, and no text of the user's
    // either.
    if (entry.name == ".git") continue;
    if (entry.kind == EntryKind::Folder) {
      if (IsVersionControlFolder(entry.name) || !patterns_.EntersFolder(below, entry.name))
        continue;
      Failure failure;
      if (const auto child = folder.OpenChild(entry.name, failure)) {
        if (oneFileSystem_ && child->Device() != device_) continue;
        WalkFolder(*child, below);
      } else {
        reporter_.Fail(path, failure);
      }
    } else if (entry.kind == EntryKind::File && !replace::IsTemporaryName(entry.name) &&
               patterns_.TakesFile(below, entry.name)) {
      Visit(FileRef{&folder, entry.name, path});
    }
  }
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
        Visit(FileRef::Named(path));
        break;
      case EntryKind::Folder:
        if (recursive_) {
          Failure failure;
          if (const auto folder = Folder::Open(path, failure)) {
            device_ = folder->Device();
            WalkFolder(*folder, "");
          } else {
            reporter_.Fail(path, failure);
          }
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
