#include "cli/walk.h"

#include <vector>

namespace lorvex::cli {
namespace {

using replace::EntryKind;
using replace::Failure;

void WalkFolder(const std::string& folder, Reporter& reporter,
                const std::function<void(const std::string&)>& visit) {
  std::vector<replace::FolderEntry> entries;
  if (const Failure failure = replace::ListFolder(folder, entries)) {
    reporter.Fail(folder, failure);
    return;
  }
  for (const auto& entry : entries) {
    const std::string path = replace::JoinPath(folder, entry.name);
    if (entry.kind == EntryKind::Folder) {
      WalkFolder(path, reporter, visit);
    } else if (entry.kind == EntryKind::Unnameable) {
      reporter.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
    } else if (entry.kind == EntryKind::File && !replace::IsTemporaryName(entry.name)) {
      visit(path);
    }
  }
}

}  // namespace

void ForEachFile(const std::string& operand, bool recursive, Reporter& reporter,
                 const std::function<void(const std::string& path)>& visit) {
  std::vector<std::string> paths;
  std::vector<std::string> unnameable;
  if (const Failure failure = replace::ExpandWildcards(operand, paths, unnameable)) {
    reporter.Fail(operand, failure);
    return;
  }
  for (const std::string& path : unnameable) {
    reporter.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
  }
  for (const std::string& path : paths) {
    EntryKind kind;
    if (const Failure failure = replace::Examine(path, kind)) {
      reporter.Fail(path, failure);
      continue;
    }
    switch (kind) {
      case EntryKind::File:
      case EntryKind::LinkToFile:
        visit(path);
        break;
      case EntryKind::Folder:
        if (recursive) {
          WalkFolder(path, reporter, visit);
        } else {
          reporter.Fail(path, Failure::Of(replace::Refusal::Folder));
        }
        break;
      case EntryKind::LinkToFolder:
        reporter.Fail(path, Failure::Of(replace::Refusal::LinkToFolder));
        break;
      case EntryKind::Other:
        reporter.Fail(path, Failure::Of(replace::Refusal::NotRegular));
        break;
      case EntryKind::Unnameable:
        reporter.Fail(path, Failure::Of(replace::Refusal::NameNotInCodePage));
        break;
    }
  }
}

}  // namespace lorvex::cli
