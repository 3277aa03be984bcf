#include "cli/walk.h"

#include <vector>

#include "platform/cli_texts.h"

namespace lorvex::cli {

using replace::EntryKind;
using replace::Failure;
using replace::FileRef;

void Walk::Tidy(replace::Folder& folder) {
  std::vector<std::string> removed;
  const Failure failure = replace::RemoveStaleTemporaries(folder, removed);
  const std::string where = folder.Path().empty() ? "." : folder.Path();
  for (const std::string& path : removed) {
    reporter_.Note(where, CliTextWith(CliText::StaleTemporaryRemoved, {EscapedName(path)}));
  }
  if (failure) reporter_.Fail(where, failure);
}

void Walk::WalkFolder(replace::Folder& folder,
                      const std::function<void(const FileRef& file)>& visit) {
  if (tidy_) Tidy(folder);
  std::vector<replace::FolderEntry> entries;
  if (const Failure failure = folder.List(entries)) {
    reporter_.Fail(folder.Path(), failure);
    return;
  }
  for (const auto& entry : entries) {
    const std::string path = replace::JoinPath(folder.Path(), entry.name);
    if (entry.kind == EntryKind::Folder) {
      Failure failure;
      if (const auto child = folder.OpenChild(entry.name, failure)) {
        WalkFolder(*child, visit);
      } else {
        reporter_.Fail(path, failure);
      }
    } else if (entry.kind == EntryKind::Unnameable) {
      reporter_.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
    } else if (entry.kind == EntryKind::File && !replace::IsTemporaryName(entry.name) &&
               !replace::IsJournalName(entry.name)) {
      visit(FileRef{&folder, entry.name, path});
    }
  }
}

void Walk::ForEachFile(const std::string& operand,
                       const std::function<void(const FileRef& file)>& visit) {
  std::vector<std::string> paths;
  std::vector<std::string> unnameable;
  if (const Failure failure = replace::ExpandWildcards(operand, paths, unnameable)) {
    reporter_.Fail(operand, failure);
    return;
  }
  for (const std::string& path : unnameable) {
    reporter_.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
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
        if (tidy_) {
          // Once for each folder. What keeps the folder from being found
          // keeps the file from being converted too.
          Failure failure;
          const auto folder = replace::OpenFolderHolding(path, failure);
          if (!folder) {
            reporter_.Fail(path, failure);
            break;
          }
          if (tidied_.insert(folder->Path()).second) Tidy(*folder);
        }
        visit(FileRef::Named(path));
        break;
      case EntryKind::Folder:
        if (recursive_) {
          Failure failure;
          if (const auto folder = replace::Folder::Open(path, failure)) {
            WalkFolder(*folder, visit);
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
      case EntryKind::Unnameable:
        reporter_.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
        break;
    }
  }
}

}  // namespace lorvex::cli
