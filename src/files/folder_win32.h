// An open folder on Windows, what its entries are when they are opened, and
// where a path the user named really leads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/folder.h"
#include "files/win32_handles.h"

namespace lorvex::replace {

// Where a file or folder is: its volume and its path on that volume, as the
// system tells them of an open handle (the file a link led to, not the link).
struct Location {
  DWORD volume = 0;
  std::wstring path;  // "\dir\name"; "\" for the root
};
DWORD LocationOf(HANDLE h, Location& where);
bool SameLocation(const Location& a, const Location& b);

class Win32Folder final : public Folder {
 public:
  // `handle` holds a plain folder, which is at `location`.
  Win32Folder(std::string path, HANDLE handle, Location location)
      : Folder(std::move(path)), handle_(handle), location_(std::move(location)) {}

  Failure List(std::vector<FolderEntry>& entries) override;
  std::unique_ptr<Folder> OpenChild(const std::string& name, Failure& failure) override;
  std::uint64_t Device() const noexcept override { return location_.volume; }

  HANDLE Get() const noexcept { return handle_.Get(); }
  const Location& Where() const noexcept { return location_; }
  // Where an entry of this folder is.
  Location Within(const std::wstring& name) const {
    return {location_.volume, JoinWide(location_.path, name)};
  }
  // An entry's name as messages show it.
  std::string Shown(const std::wstring& name) const;

  // A folder as the walk holds it: sharing reading and writing but not
  // deletion, so that while it is held nobody can rename it or put a link or
  // a junction in its place. Links in `path` are followed, in its last part
  // too unless `lastPart` is false.
  static DWORD Hold(const std::wstring& path, Handle& folder, bool lastPart = true);
  // Holds the folder at `path`; `location` is where it is.
  static DWORD HoldAt(const std::wstring& path, Handle& folder, Location& location);

 private:
  Handle handle_;
  Location location_;
};

// What an entry turned out to be, looked at on the handle opened.
enum class Found { File, Link, Folder, Other };

// Opens `name` in `folder` without following a link and says what it is. A
// reparse point is a Link; so is an entry that the system placed anywhere
// but in the folder under that name: Wine follows links even when told not
// to, and shows no reparse point on a link to a file.
DWORD OpenEntry(const Win32Folder& folder, const std::wstring& name, ACCESS_MASK access,
                ULONG share, Handle& file, BY_HANDLE_FILE_INFORMATION& info, Found& found);

// OpenEntry for a look at the entry: reading where it may, so that a run
// about to replace the file sees this handle in the way and waits (Wine
// replaces no file that is open, and a handle that reads nothing is in no
// one's way that could be seen); for its attributes only where another
// process keeps readers out.
DWORD LookAtEntry(const Win32Folder& folder, const std::wstring& name, Handle& file,
                  BY_HANDLE_FILE_INFORMATION& info, Found& found);

// The path without the separators at its end, unless they are all of it or
// stand for the root of a drive ("C:\"): "link\" names the link itself, as
// "link" does, not what it leads to.
std::string WithoutTrailingSeparators(std::string path);

// Where a file the user named really is, reached through the system: a link
// leads to the file it names. `folder` holds the folder the file is in, and
// `name` is its name there; `id` and `volume` are the file it led to.
struct NamedFile {
  std::unique_ptr<Win32Folder> folder;
  std::wstring name;
  std::uint64_t id = 0;
  DWORD volume = 0;
};
Failure LocateNamed(const std::string& path, NamedFile& located);

}  // namespace lorvex::replace
