// The folder walk on POSIX: each folder is held open while the walk is in
// it and everything below is opened relative to it, without following a
// link, so a swap by another user leads nowhere outside the tree.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "files/posix_files.h"

namespace lorvex::replace {
namespace posix {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY;
constexpr int kFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

class PosixFolder final : public Folder {
 public:
  PosixFolder(std::string path, FdOwner fd) : Folder(std::move(path)) { fd_.Reset(fd.Release()); }
  int Descriptor() const noexcept { return fd_.Get(); }
  const SharedFd& Shared() const noexcept { return fd_; }
  // Could the listing have held a journal beside `name`?
  bool MayHoldJournalOf(const std::string& name) const {
    return !listed_ || anyJournal_ || std::binary_search(journals_.begin(), journals_.end(), name);
  }

  Failure List(std::vector<FolderEntry>& entries) override;
  std::unique_ptr<Folder> OpenChild(const std::string& name, Failure& failure) override;
  std::uint64_t Device() const noexcept override {
    struct stat st {};
    return ::fstat(fd_.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
  }

 private:
  SharedFd fd_;
  // What the last listing held of journals: the names they are beside,
  // sorted, or any name at all when one of them is cut.
  bool listed_ = false;
  bool anyJournal_ = false;
  std::vector<std::string> journals_;
};

// The folder of the last file named by path, kept open for the next name in
// it: a list of names goes through one folder after another.
struct NamedFolder {
  std::string path;
  SharedFd fd;
};
NamedFolder gNamedFolder;

// The folder that holds the last part of `path`, opened as the user named it.
int OpenParent(const std::string& path) {
  const std::string folder = FolderOf(path);
  return OpenAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), kFolderFlags);
}

Failure Classify(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Failure::Of(Refusal::Folder);
  if (!S_ISREG(st.st_mode)) return Failure::Of(Refusal::NotRegular);
  return {};
}

// The entry that holds the file open as `fd`, which a named path led to
// through links: the system says where it is, and the entry found there must
// be that very file.
Failure FindEntryOf(OpenedFile& opened) {
  char real[PATH_MAX + 1];
  const std::string self = "/proc/self/fd/" + std::to_string(opened.fd.Get());
  ssize_t length = ::readlink(self.c_str(), real, PATH_MAX);
  std::string where;
  if (length > 0) {
    where.assign(real, static_cast<std::size_t>(length));
  } else {
    // No /proc: the path the link leads to now, checked below all the same.
    char* resolved = ::realpath(opened.path.c_str(), nullptr);
    if (!resolved) return Failure::SystemError(errno);
    where = resolved;
    ::free(resolved);
  }
  FdOwner folder(OpenParent(where));
  if (folder.Get() < 0) return Failure::SystemError(errno);
  const std::string name = NameOf(where);
  struct stat st;
  if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(st, opened.st)) {
    return Failure::Of(Refusal::ChangedMeanwhile);
  }
  opened.folder.Reset(folder.Release());
  opened.name = name;
  return {};
}

Failure OpenNamed(const std::string& path, OpenedFile& opened, bool lock) {
  opened.path = path;
  opened.folderPath = FolderOf(path);
  opened.name = NameOf(path);
  if (opened.name.empty() || opened.name == "/" || opened.name == "." || opened.name == "..") {
    return Failure::Of(Refusal::Folder);
  }
  if (gNamedFolder.fd.Get() < 0 || gNamedFolder.path != opened.folderPath) {
    gNamedFolder.fd.Reset();
    const int folder = OpenParent(path);
    if (folder < 0) return Failure::SystemError(errno);
    gNamedFolder.fd.Reset(folder);
    gNamedFolder.path = opened.folderPath;
  }
  opened.folder = gNamedFolder.fd;
  opened.probeLeftovers = true;
  opened.fd.Reset(OpenAt(opened.folder.Get(), opened.name.c_str(), kFileFlags | O_NOFOLLOW));
  bool link = false;
  if (opened.fd.Get() < 0) {
    if (errno != ELOOP) return Failure::SystemError(errno);
    // A link: the system follows it, with its own protections, and the file
    // it reaches is the one converted.
    link = true;
    opened.fd.Reset(OpenAt(opened.folder.Get(), opened.name.c_str(), kFileFlags));
    if (opened.fd.Get() < 0) return Failure::SystemError(errno);
  }
  if (lock) opened.lockError = Lock(opened.fd.Get(), false);
  if (StatOpenFile(opened.fd.Get(), opened.st, opened.immutable) != 0) {
    return Failure::SystemError(errno);
  }
  if (const Failure kind = Classify(opened.st)) return kind;
  // A path that ends in a separator names a folder; a file is no folder.
  if (!path.empty() && path.back() == '/') return Failure::SystemError(ENOTDIR);
  return link ? FindEntryOf(opened) : Failure{};
}

Failure OpenEntry(const PosixFolder& folder, const std::string& name, OpenedFile& opened,
                  bool lock) {
  opened.path = JoinPath(folder.Path(), name);
  opened.folderPath = folder.Path();
  opened.name = name;
  opened.folder = folder.Shared();
  opened.noJournalBeside = !folder.MayHoldJournalOf(name);
  opened.fd.Reset(OpenAt(folder.Descriptor(), name.c_str(), kFileFlags | O_NOFOLLOW));
  if (opened.fd.Get() < 0) {
    // Gone, or become a link since the listing: passed over as any link is.
    if (errno == ELOOP || errno == ENOENT) return Failure::Of(Refusal::PassedOver);
    return Failure::SystemError(errno);
  }
  if (lock) opened.lockError = Lock(opened.fd.Get(), false);
  if (StatOpenFile(opened.fd.Get(), opened.st, opened.immutable) != 0) {
    return Failure::SystemError(errno);
  }
  if (Classify(opened.st)) return Failure::Of(Refusal::PassedOver);
  return {};
}

EntryKind KindOf(const struct stat& st) {
  return S_ISDIR(st.st_mode)   ? EntryKind::Folder
         : S_ISREG(st.st_mode) ? EntryKind::File
         : S_ISLNK(st.st_mode) ? EntryKind::LinkToFile
                               : EntryKind::Other;
}

Failure PosixFolder::List(std::vector<FolderEntry>& entries) {
  entries.clear();
  listed_ = false;
  anyJournal_ = false;
  journals_.clear();
  // The listing reads through a descriptor of its own, so that this one
  // keeps its place for the entries that are opened.
  const int fd = OpenAt(fd_.Get(), ".", kFolderFlags);
  if (fd < 0) return Failure::SystemError(errno);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return Failure::SystemError(error);
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    struct stat st;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::File;
        break;
      case DT_DIR:
        kind = EntryKind::Folder;
        break;
      case DT_LNK:
        kind = EntryKind::LinkToFile;
        break;
      case DT_UNKNOWN:
        if (::fstatat(fd_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) kind = KindOf(st);
        break;
      default:
        break;
    }
    TemporaryName parsed;
    if (kind != EntryKind::Folder && ParseTemporaryName(name, parsed) && parsed.journal) {
      if (parsed.targetCut) anyJournal_ = true;
      journals_.push_back(parsed.target);
    }
    entries.push_back({name, kind});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return Failure::SystemError(error);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  std::sort(journals_.begin(), journals_.end());
  listed_ = true;
  return {};
}

std::unique_ptr<Folder> PosixFolder::OpenChild(const std::string& name, Failure& failure) {
  FdOwner fd(OpenAt(fd_.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
  if (fd.Get() < 0) {
    // A link, or no longer a folder: passed over as they are in a listing.
    failure = errno == ELOOP || errno == ENOTDIR || errno == ENOENT
                  ? Failure::Of(Refusal::PassedOver)
                  : Failure::SystemError(errno);
    return nullptr;
  }
  return std::make_unique<PosixFolder>(JoinPath(Path(), name), std::move(fd));
}

}  // namespace

Failure OpenFile(const FileRef& file, OpenedFile& opened, bool lock) {
  if (file.folder)
    return OpenEntry(static_cast<const PosixFolder&>(*file.folder), file.name, opened, lock);
  return OpenNamed(file.name, opened, lock);
}

int FolderDescriptor(const Folder& folder) noexcept {
  return static_cast<const PosixFolder&>(folder).Descriptor();
}

}  // namespace posix

using posix::FdOwner;

std::unique_ptr<Folder> Folder::Open(const std::string& path, Failure& failure) {
  const std::string name = posix::NameOf(path);
  FdOwner fd;
  if (path.empty()) {
    fd.Reset(posix::OpenAt(AT_FDCWD, ".", posix::kFolderFlags));
  } else if (name == "/" || name == "." || name == "..") {
    // No link can be there.
    fd.Reset(posix::OpenAt(AT_FDCWD, path.c_str(), posix::kFolderFlags));
  } else {
    FdOwner parent(posix::OpenParent(path));
    if (parent.Get() < 0) {
      failure = Failure::SystemError(errno);
      return nullptr;
    }
    fd.Reset(posix::OpenAt(parent.Get(), name.c_str(), posix::kFolderFlags | O_NOFOLLOW));
    if (fd.Get() < 0 && errno == ELOOP) {
      failure = Failure::Of(Refusal::LinkToFolder);
      return nullptr;
    }
  }
  if (fd.Get() < 0) {
    failure = Failure::SystemError(errno);
    return nullptr;
  }
  return std::make_unique<posix::PosixFolder>(path, std::move(fd));
}

Failure Examine(const std::string& path, EntryKind& kind) {
  // "link/" would follow the link: the last part is looked at without its
  // separators.
  std::string last = path;
  while (last.size() > 1 && last.back() == '/') last.pop_back();
  struct stat st;
  if (::lstat(last.c_str(), &st) != 0) return Failure::SystemError(errno);
  if (S_ISLNK(st.st_mode)) {
    if (::stat(last.c_str(), &st) != 0) return Failure::SystemError(errno);
    kind = S_ISDIR(st.st_mode)   ? EntryKind::LinkToFolder
           : S_ISREG(st.st_mode) ? EntryKind::LinkToFile
                                 : EntryKind::Other;
    return {};
  }
  kind = posix::KindOf(st);
  return {};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FolderPart(const std::string& path) { return posix::FolderOf(path); }

bool LeftoversFoundByName() noexcept { return true; }

void RemoveStaleTemporaries(Folder& folder, const std::vector<FolderEntry>& entries) {
  posix::SweepStaleTemporaries(posix::FolderDescriptor(folder), folder.Path(), entries);
}

Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths) {
  paths.assign(1, operand);
  return {};
}

}  // namespace lorvex::replace
