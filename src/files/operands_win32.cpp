// The paths the user names: what they are, the files a wildcard matches, and
// where a named file really is.
#include <algorithm>

#include "conversion/convert_file.h"
#include "files/folder_win32.h"

namespace lorvex::replace {
namespace {

EntryKind KindOf(DWORD attributes) {
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return link ? EntryKind::LinkToFolder : EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return link ? EntryKind::LinkToFile : EntryKind::File;
}

// The entries that `pattern` matches, without "." and "..", sorted by name.
Failure Find(const std::string& pattern, std::vector<FolderEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failure::SystemError(LastError());
  do {
    const std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    entries.push_back({name, KindOf(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Failure::SystemError(static_cast<int>(error));
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {};
}

std::wstring FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  // Taken as it is: no dot or space dropped from its end.
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.assign(n + 1, L'\0');
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(n < full.size() ? n : 0);
  return full;
}

// "\\?\C:\..." as the user would write it, where it is short enough.
std::string Shown(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':' &&
      path.size() - 4 < MAX_PATH) {
    path.erase(0, 4);
  }
  return Narrow(path);
}

// Holds the folder of the file at `path` (full); `there` tells whether the
// file at `file` is in it under that name.
DWORD HoldFolderOf(const std::wstring& path, const Location& file, Handle& folder,
                   Location& location, std::wstring& name, bool& there) {
  const std::size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos || cut + 1 == path.size()) return ERROR_INVALID_NAME;
  name = path.substr(cut + 1);
  if (const DWORD error = Win32Folder::HoldAt(path.substr(0, cut + 1), folder, location)) {
    return error;
  }
  there = SameLocation(file, {location.volume, JoinWide(location.path, name)});
  return 0;
}

}  // namespace

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         EndsWithSeparator(path)) {
    std::string shorter = path.substr(0, path.size() - 1);
    if (shorter.back() == ':') break;
    path = std::move(shorter);
  }
  return path;
}

Failure LocateNamed(const std::string& path, NamedFile& located) {
  // Opened as the user named it: a link in any part is followed, and the
  // system says where it led. For reading where it may (LookAtEntry says
  // why).
  Handle file;
  for (const ACCESS_MASK access : {ACCESS_MASK{GENERIC_READ}, ACCESS_MASK{FILE_READ_ATTRIBUTES}}) {
    file.Reset(CreateFileW(Wide(path).c_str(), access | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.Valid() ||
        (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED)) {
      break;
    }
  }
  if (!file.Valid()) return Failure::SystemError(LastError());
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return Failure::Of(Refusal::NotRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  Location location;
  if (!GetFileInformationByHandle(file.Get(), &info) || LocationOf(file.Get(), location) != 0) {
    return Failure::SystemError(LastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    EntryKind kind = EntryKind::Folder;
    Examine(path, kind);
    return Failure::Of(kind == EntryKind::LinkToFolder ? Refusal::LinkToFolder : Refusal::Folder);
  }
  // Where the path says, when no link led elsewhere; its name there is the
  // path's own (Wine's resolved names can lose a dot at the end).
  Handle folder;
  Location folderLocation;
  std::wstring name;
  bool there = false;
  std::string shownFolder = DirectoryPart(path, kSeparators);
  DWORD error = HoldFolderOf(FullPath(path), location, folder, folderLocation, name, there);
  if (error) return Failure::SystemError(static_cast<int>(error));
  if (!there) {
    // A link: the file it led to, in its own folder.
    std::wstring final;
    if ((error = FinalPathOf(file.Get(), final))) {
      return Failure::SystemError(static_cast<int>(error));
    }
    // Its folder may have been swapped in the meantime: the file is looked
    // for by name in the folder now held, and by identity.
    if ((error = HoldFolderOf(final, location, folder, folderLocation, name, there))) {
      return Failure::SystemError(static_cast<int>(error));
    }
    if (!there) return Failure::Of(Refusal::ChangedMeanwhile);
    shownFolder = Shown(final.substr(0, final.size() - name.size()));
  }
  located.folder = std::make_unique<Win32Folder>(shownFolder, folder.Release(), folderLocation);
  located.name = name;
  located.id = FileIdOf(info);
  located.volume = info.dwVolumeSerialNumber;
  return {};
}

std::string FolderPart(const std::string& path) { return DirectoryPart(path, kSeparators); }

Failure Examine(const std::string& path, EntryKind& kind) {
  const DWORD attributes = GetFileAttributesW(Wide(WithoutTrailingSeparators(path)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::SystemError(LastError());
  kind = KindOf(attributes);
  return {};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
  return folder + "\\" + name;
}

// A console program's users expect "*.txt" to be expanded by the program,
// as the shell does not. Only the last part of a path may hold wildcards.
Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths) {
  paths.clear();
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
    if (!IsTemporaryName(match.name)) paths.push_back(folder + match.name);
  }
  if (paths.empty()) return Failure::Of(Refusal::NoMatch);
  return {};
}

}  // namespace lorvex::replace
