#include <algorithm>

#include "conversion/convert_file.h"
#include "platform/win32_handles.h"

namespace lorvex::replace {
namespace {

EntryKind KindOf(DWORD attributes) {
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return link ? EntryKind::LinkToFolder : EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return link ? EntryKind::LinkToFile : EntryKind::File;
}

// The entries that `pattern` matches, without "." and "..", sorted by name. A
// file or folder whose name the code page cannot write is Unnameable.
Failure Find(const std::string& pattern, std::vector<FolderEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failure::SystemError(LastError());
  std::string name;
  do {
    const bool named = Narrow(found.cFileName, name);
    if (name == "." || name == "..") continue;
    EntryKind kind = KindOf(found.dwFileAttributes);
    if (!named && (kind == EntryKind::File || kind == EntryKind::Folder)) {
      kind = EntryKind::Unnameable;
    }
    // Anything else unnameable is passed over as its kind is anyway.
    if (named || kind == EntryKind::Unnameable) entries.push_back({name, kind});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Failure::SystemError(static_cast<int>(error));
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {};
}

}  // namespace

Failure Examine(const std::string& path, EntryKind& kind) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::SystemError(LastError());
  kind = KindOf(attributes);
  return {};
}

Failure ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return Find(JoinPath(folder, "*"), entries);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
  return folder + "\\" + name;
}

// A console program's users expect "*.txt" to be expanded by the program,
// as the shell does not. Only the last part of a path may hold wildcards.
Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths,
                        std::vector<std::string>& unnameable) {
  paths.clear();
  unnameable.clear();
  const std::string folder = DirectoryPart(operand, kSeparators);
  if (operand.find_first_of("*?", folder.size()) == std::string::npos) {
    paths.push_back(operand);
    return {};
  }
  std::vector<FolderEntry> matches;
  const Failure failure = Find(operand, matches);
  if (failure.code == ERROR_FILE_NOT_FOUND) return Failure::Of(Refusal::NoMatch);
  if (failure) return failure;
  // A wildcard names no temporary file of a run that is still going on.
  for (const FolderEntry& match : matches) {
    if (match.kind == EntryKind::Unnameable) {
      unnameable.push_back(folder + match.name);
    } else if (!IsTemporaryName(match.name)) {
      paths.push_back(folder + match.name);
    }
  }
  if (paths.empty() && unnameable.empty()) return Failure::Of(Refusal::NoMatch);
  return {};
}

}  // namespace lorvex::replace
