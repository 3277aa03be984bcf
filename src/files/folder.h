// Where a file is reached from. The folder walk holds each folder open while
// it is inside it, and opens what it lists relative to that folder, so an
// entry that another user swaps for a link, or a folder swapped for a link to
// somewhere else, is never followed out of the tree: what is checked is the
// file or folder actually opened, never a path looked at earlier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/replace.h"

namespace lorvex::replace {

class Folder {
 public:
  virtual ~Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // A folder the user named; "" is the current folder. Links in the leading parts of the path are
  // the user's to follow; a link in the last part, with or without separators after it, is refused
  // as Refusal::LinkToFolder.
  static std::unique_ptr<Folder> Open(const std::string& path, Failure& failure);

  // The folder's path as the user gave it, for messages and for the paths of
  // its entries (JoinPath).
  const std::string& Path() const noexcept { return path_; }

  // The entries without "." and "..", sorted by name. Their kinds are what
  // the listing saw, a hint only: an entry is checked again when it is opened.
  virtual Failure List(std::vector<FolderEntry>& entries) = 0;

  // A folder inside this one. An entry that is no longer a plain folder (a
  // link, a reparse point, a file) answers Refusal::PassedOver.
  virtual std::unique_ptr<Folder> OpenChild(const std::string& name, Failure& failure) = 0;

  // The file system the folder is on (its device; a volume on Windows), to
  // tell a folder mounted inside a tree from the tree's own.
  virtual std::uint64_t Device() const noexcept = 0;

 protected:
  explicit Folder(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

// A file as the walk hands it on: an entry of an open folder, or a path the
// user named (folder null), where the system follows a link to the file it
// leads to and that file is the one converted, the link staying a link.
struct FileRef {
  Folder* folder = nullptr;
  std::string name;  // within `folder`; the whole path when `folder` is null
  std::string path;  // as shown in messages

  static FileRef Named(const std::string& path) { return FileRef{nullptr, path, path}; }
};

// The folder part of a path as the user wrote it, separator included; empty
// for a bare name.
std::string FolderPart(const std::string& path);

// True where a file named by its path finds the leftovers of runs on that
// name by the names they have when it is replaced: its folder needs no
// sweep, which would list all of it for one file.
bool LeftoversFoundByName() noexcept;

// Removes this program's temporary files among `entries` of `folder` that
// no live run holds, after completing the write-back of any that is a
// journal; each is told through AddNotice.
void RemoveStaleTemporaries(Folder& folder, const std::vector<FolderEntry>& entries);

}  // namespace lorvex::replace
