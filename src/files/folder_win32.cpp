/*
 * Opens and lists folders on Windows, judging what was reached by what the open handle reports
 * rather than by the name asked for. Folder::Open turns the user's path into a Win32Folder that
 * keeps its handle and location; List reads the entries through that handle, and OpenChild and
 * OpenEntry open one of them by name against it. What they open counts as plain only if its
 * reported location is the folder's location plus that name. RemoveStaleTemporaries goes through a
 * finished listing, deletes leftover temporary files and hands journals to CompleteStaleJournal.
 */
#include "files/folder_win32.h"

#include <algorithm>

#include "conversion/convert_file.h"
#include "files/journal_win32.h"

namespace lorvex::replace {
namespace {

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// FILE_SHARE_DELETE is left out on purpose: that omission is what keeps a held folder from being
// renamed. OpenChild passes the same value, so subfolders are pinned like the folder the walk
// began with.
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The reparse bit is combined with the directory bit, not tested alone, since a junction carries
// both: 0x410 (directory 0x10, reparse point 0x400) gives LinkToFolder, while 0x400 without 0x10
// gives LinkToFile.
EntryKind KindOf(DWORD attributes) {
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return link ? EntryKind::LinkToFolder : EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return link ? EntryKind::LinkToFile : EntryKind::File;
}

// Whether `h`, opened as what is at `expected`, is there: not somewhere a
// link led.
bool IsAt(HANDLE h, const Location& expected) {
  // A location that cannot be read counts as a mismatch, so OpenEntry reports such an entry as a
  // Link rather than as a file.
  Location where;
  return LocationOf(h, where) == 0 && SameLocation(where, expected);
}

}  // namespace

// Returns 0 or a Win32 error code. `where` is written only after both queries have succeeded, so
// it keeps its old value on failure.
DWORD LocationOf(HANDLE h, Location& where) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return GetLastError();
  // Not GetFinalPathNameByHandleW: Wine's fails on a path longer than
  // MAX_PATH.
  std::vector<std::uint64_t> buffer(
      (sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t)) / sizeof(std::uint64_t) + 1);
  if (!GetFileInformationByHandleEx(h, FileNameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
    return GetLastError();
  }
  // FileNameLength counts bytes and the name has no terminator to rely on, hence the division: 10
  // bytes are 5 characters.
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  where.volume = info.dwVolumeSerialNumber;
  where.path.assign(name->FileName, name->FileNameLength / sizeof(wchar_t));
  return 0;
}

// The path carries no drive, so the volume has to be compared too: "\a" on two drives would
// otherwise look like one place.
bool SameLocation(const Location& a, const Location& b) {
  return a.volume == b.volume && SamePath(a.path, b.path);
}

DWORD Win32Folder::Hold(const std::wstring& path, Handle& folder, bool lastPart) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The flag does not keep plain
  // files out, so a caller that needs a folder must check the attributes afterwards, as
  // Folder::Open does.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (lastPart ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  folder.Reset(CreateFileW(path.c_str(), kFolderAccess | SYNCHRONIZE, kFolderSharing, nullptr,
                           OPEN_EXISTING, flags, nullptr));
  return folder.Valid() ? 0 : GetLastError();
}

// When only the location query fails, the error is returned while `folder` still holds the open
// handle.
DWORD Win32Folder::HoldAt(const std::wstring& path, Handle& folder, Location& location) {
  if (const DWORD error = Hold(path, folder)) return error;
  return LocationOf(folder.Get(), location);
}

std::string Win32Folder::Shown(const std::wstring& name) const {
  return JoinPath(Path(), Narrow(name));
}

// Reads the folder in batches of up to 64 KB. After a system error `entries` may hold the part
// read so far, so it is complete only when the returned Failure is empty.
Failure Win32Folder::List(std::vector<FolderEntry>& entries) {
  entries.clear();
  // Aligned for the entries, which hold 64-bit fields.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  // The handle remembers how far it has been listed. The restart class on the first call makes a
  // repeated List begin at the top again; the later calls carry on from there.
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(
            handle_.Get(), first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
            buffer.data(), size)) {
      const DWORD error = GetLastError();
      // The end of the listing arrives as an error code, and this is the one that means success.
      if (error == ERROR_NO_MORE_FILES) break;
      return Failure::SystemError(static_cast<int>(error));
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back({Narrow(name), KindOf(entry->FileAttributes)});
      }
      // Offsets count from the current entry, not from the start of the buffer, and 0 marks the
      // last entry of this batch.
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  // Sorting by the narrow name makes the order independent of how the file system returns entries.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {};
}

// Returns null with `failure` set, or the child with `failure` untouched. PassedOver stands for an
// entry that is no longer the plain folder the listing showed.
std::unique_ptr<Folder> Win32Folder::OpenChild(const std::string& name, Failure& failure) {
  const std::wstring wide = Wide(name);
  Handle child;
  const DWORD error =
      OpenAt(handle_.Get(), wide, kFolderAccess, kFolderSharing, FILE_OPEN,
             FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, child);
  if (error == ERROR_DIRECTORY) {
    failure = Failure::Of(Refusal::PassedOver);  // a file now
    return nullptr;
  }
  if (error) {
    failure = Failure::SystemError(static_cast<int>(error));
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  Location location;
  if (!GetFileInformationByHandle(child.Get(), &info) || LocationOf(child.Get(), location) != 0) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  // The open does not follow a link, so a link shows up here by its own reparse bit. The location
  // check covers the case where the system followed it all the same.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !SameLocation(location, Within(wide))) {
    failure = Failure::Of(Refusal::PassedOver);
    return nullptr;
  }
  return std::make_unique<Win32Folder>(JoinPath(Path(), name), child.Release(),
                                       std::move(location));
}

std::unique_ptr<Folder> Folder::Open(const std::string& path, Failure& failure) {
  // "" is the current folder, whose entries are shown by their names alone.
  const std::string stripped = path.empty() ? std::string(".") : WithoutTrailingSeparators(path);
  Handle folder;
  BY_HANDLE_FILE_INFORMATION info{};
  Location location;
  // The last part not followed: a link there is the link itself.
  if (const DWORD error = Win32Folder::Hold(Wide(stripped), folder, false)) {
    failure = Failure::SystemError(static_cast<int>(error));
    return nullptr;
  }
  if (!GetFileInformationByHandle(folder.Get(), &info) || LocationOf(folder.Get(), location) != 0) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  // Must come before the directory test: a link to a folder may have the directory bit as well and
  // would pass for a plain folder.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    failure = Failure::Of(Refusal::LinkToFolder);
    return nullptr;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    failure = Failure::SystemError(ERROR_DIRECTORY);
    return nullptr;
  }
  // Wine follows a link even when told not to: the folder reached must be
  // the one its parent lists under that name.
  const std::string name = NameOf(stripped);
  // A root has no name to look up in a parent, and "." and ".." are not names a location would end
  // in, so comparing them would refuse a good folder.
  if (!name.empty() && name != "." && name != "..") {
    const std::string directory = DirectoryPart(stripped, kSeparators);
    const std::string parentPath = directory.empty() ? std::string(".") : directory;
    Handle parent;
    Location parentLocation;
    if (Win32Folder::HoldAt(Wide(parentPath), parent, parentLocation) == 0) {
      // The name as the folder lists it: the long name of a short one.
      std::wstring listed = Wide(name);
      WIN32_FIND_DATAW found;
      // For "C:\PROGRA~1" the search yields a long name such as "Program Files", which is what the
      // handle's location ends in. If the search finds nothing, the name as typed is compared.
      const HANDLE search = FindFirstFileW(Wide(stripped).c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        listed = found.cFileName;
        FindClose(search);
      }
      if (!SameLocation(location, {parentLocation.volume, JoinWide(parentLocation.path, listed)})) {
        failure = Failure::Of(Refusal::LinkToFolder);
        return nullptr;
      }
    }
  }
  return std::make_unique<Win32Folder>(path, folder.Release(), std::move(location));
}

// `found` is set only when 0 is returned. The link tests come before the folder test, so a link to
// a folder is a Link and not a Folder.
DWORD OpenEntry(const Win32Folder& folder, const std::wstring& name, ACCESS_MASK access,
                ULONG share, Handle& file, BY_HANDLE_FILE_INFORMATION& info, Found& found) {
  if (const DWORD error =
          OpenAt(folder.Get(), name, access, share, FILE_OPEN, FILE_OPEN_REPARSE_POINT, file)) {
    return error;
  }
  if (!GetFileInformationByHandle(file.Get(), &info)) return GetLastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    found = Found::Link;
  } else if (!IsAt(file.Get(), folder.Within(name))) {
    found = Found::Link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    found = Found::Folder;
  } else if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
    found = Found::Other;
  } else {
    found = Found::File;
  }
  return 0;
}

DWORD LookAtEntry(const Win32Folder& folder, const std::wstring& name, Handle& file,
                  BY_HANDLE_FILE_INFORMATION& info, Found& found) {
  constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD error = OpenEntry(folder, name, GENERIC_READ, kShareAll, file, info, found);
  if (error != ERROR_SHARING_VIOLATION) return error;
  // Windows does not apply the sharing check to an open that asks for attributes alone, so this
  // can succeed where reading was refused. The handle then cannot read the file's text.
  return OpenEntry(folder, name, FILE_READ_ATTRIBUTES, kShareAll, file, info, found);
}

bool LeftoversFoundByName() noexcept { return false; }

void RemoveStaleTemporaries(Folder& folder, const std::vector<FolderEntry>& entries) {
  const auto& held = static_cast<const Win32Folder&>(folder);
  for (const FolderEntry& entry : entries) {
    TemporaryName parsed;
    if (entry.kind != EntryKind::File || !ParseTemporaryName(entry.name, parsed)) continue;
    // Journals are not simply deleted: one may hold text still to be written into its target.
    if (parsed.journal) {
      CompleteStaleJournal(held, entry, parsed, entries);
      continue;
    }
    // A run that is alive holds its temporary files open without sharing
    // their deletion: one that can be opened for deletion is stale.
    const std::wstring name = Wide(entry.name);
    const std::string path = held.Shown(name);
    const std::string target = JoinPath(folder.Path(), parsed.target);
    Handle file;
    BY_HANDLE_FILE_INFORMATION info{};
    Found found = Found::File;
    const DWORD error =
        OpenEntry(held, name, DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file, info, found);
    // Alive, or gone meanwhile.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND) continue;
    if (!error && found != Found::File) continue;  // a link by that name is nobody's text
    // Deletion goes through the handle that was just examined, so it concerns that very file even
    // if the name has come to mean another. An open that failed for some other reason is reported
    // as a leftover with its error.
    const DWORD deleted = error ? error : DeleteOpened(file.Get());
    AddNotice({target, path, false,
               deleted ? Failure::Leftover(path, static_cast<int>(deleted)) : Failure{}});
  }
}

}  // namespace lorvex::replace
