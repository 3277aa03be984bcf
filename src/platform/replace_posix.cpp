#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "platform/replace_file.h"

namespace lorvex::replace {
namespace {

// ---------------------------------------------------------------------------
// Temporary files that a signal must remove. The handler may only use what is
// async-signal-safe, so the paths sit in fixed buffers, and the main program
// blocks the signals while it changes them.

constexpr std::size_t kSlots = 256;
constexpr std::size_t kSlotPath = PATH_MAX;
char gTempPaths[kSlots][kSlotPath];
volatile sig_atomic_t gSlotUsed[kSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

class SignalsBlocked {
 public:
  SignalsBlocked() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Called with the signals blocked. -1 when no slot is free or the path is too
// long, which the batch limit and PATH_MAX rule out.
int RegisterTemp(const std::string& path) noexcept {
  if (path.size() >= kSlotPath) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (!gSlotUsed[i]) {
      std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
      gSlotUsed[i] = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void UnregisterTemp(int slot) noexcept {
  if (slot >= 0) gSlotUsed[slot] = 0;
}

void RemoveTempsAndDie(int sig) {
  const int saved = errno;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (gSlotUsed[i]) ::unlink(gTempPaths[i]);
  }
  errno = saved;
  // SA_RESETHAND has put the default action back: the signal, pending until
  // this handler returns, ends the process as it would have without us.
  ::raise(sig);
}

// ---------------------------------------------------------------------------

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
  ssize_t n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

void WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemFailure(errno);
    if (n == 0) throw SystemFailure(ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
}

// Copies `size` bytes at `offset` of `from` to the same offset of `to`, in
// the kernel where it can. Stops early when `from` ends early.
void CopyRange(int from, int to, off_t offset, std::uint64_t size) {
  off_t in = offset;
  off_t out = offset;
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (size > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
    ssize_t n = -1;
    if (kernelCopy) {
      n = ::copy_file_range(from, &in, to, &out, step, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
        kernelCopy = false;
        continue;
      }
      if (n < 0) throw SystemFailure(errno);
    } else {
      if (buffer.empty()) buffer.resize(kBlock);
      do n = ::pread(from, buffer.data(), std::min(step, buffer.size()), in);
      while (n < 0 && errno == EINTR);
      if (n < 0) throw SystemFailure(errno);
      WriteAllAt(to, buffer.data(), static_cast<std::size_t>(n), out);
      in += n;
      out += n;
    }
    if (n == 0) return;
    size -= static_cast<std::uint64_t>(n);
  }
}

// A temporary file that stays must be told: it is ours, beside the user's
// file. One that is gone already leaves nothing behind.
Failure RemoveTemp(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return Failure::Leftover(path, errno);
}

bool SameTime(const timespec& a, const timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool InOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Extended attributes carry ACLs and security labels. Copying them is done as
// far as the system allows; a file system without them has nothing to lose.
void CopyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef __linux__
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  std::string value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    if (::fgetxattr(from, name, value.data(), value.size()) != length) continue;
    ::fsetxattr(to, name, value.data(), value.size(), 0);
  }
#endif
}

// ---------------------------------------------------------------------------

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd, off_t start = 0) : fd_(fd), start_(start) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const ssize_t n = ReadSome(fd_, buffer, size);
    if (n < 0) throw SystemFailure(errno);
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  void Rewind() override {
    if (::lseek(fd_, start_, SEEK_SET) < 0) throw SystemFailure(errno);
    position_ = 0;
  }
  std::uint64_t BytesRead() const noexcept { return position_; }

 private:
  int fd_;
  off_t start_;
  std::uint64_t position_ = 0;
};

class FdOwner {
 public:
  explicit FdOwner(int fd = -1) noexcept : fd_(fd) {}
  ~FdOwner() { Reset(); }
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;
  int Get() const noexcept { return fd_; }
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

using DescriptorInput = InputFile<FdOwner, FileSource>;

// Opens without waiting for a writer (a FIFO) and without taking a terminal.
int OpenForReading(const std::string& path, struct stat& st, Failure& failure) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = Failure::SystemError(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    failure = Failure::SystemError(errno);
  } else if (S_ISDIR(st.st_mode)) {
    failure = Failure::Of(Refusal::Folder);
  } else if (!S_ISREG(st.st_mode)) {
    failure = Failure::Of(Refusal::NotRegular);
  }
  if (failure) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return fd;
}

// ---------------------------------------------------------------------------

class PosixReplaceableFile final : public TempFileReplacement {
 public:
  PosixReplaceableFile(std::string target, int fd, const struct stat& st, bool keepDate)
      : TempFileReplacement(std::move(target), keepDate), source_fd_(fd), start_(st), source_(fd) {}
  ~PosixReplaceableFile() override { Abandon(); }

  ByteSource& Source() override { return source_; }

  int TempFd() const noexcept { return temp_fd_.Get(); }
  dev_t Device() const noexcept { return start_.st_dev; }

  Failure Replace() {
    if (const Failure changed = CheckUnchanged()) return AbandonWith(changed);
    struct stat st;
    if (::fstat(source_fd_.Get(), &st) != 0) return AbandonWith(Failure::SystemError(errno));
    if (st.st_nlink > 1) return WriteBack();
    {
      SignalsBlocked blocked;
      if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        Failure failure = Failure::SystemError(errno);
        failure = std::move(failure).With(RemoveTemp(temp_path_));
        UnregisterTemp(slot_);
        slot_ = -1;
        temp_path_.clear();
        return failure;
      }
      UnregisterTemp(slot_);
      slot_ = -1;
      temp_path_.clear();
    }
    temp_fd_.Reset();
    source_fd_.Reset();  // lets a second run on the same file go on
    return {};
  }

 protected:
  void CreateTemp() override {
    // ".NAME.lorvex-XXXXXX" must stay within one name's 255 bytes.
    std::string name = NameOf(target_);
    if (name.size() > 240) name.resize(240);
    std::string path = FolderOf(target_) + "." + name + ".lorvex-XXXXXX";
    SignalsBlocked blocked;
    // mkostemp creates the file exclusively, readable and writable by the
    // owner only.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) throw SystemFailure(errno);
    slot_ = RegisterTemp(path);
    temp_fd_.Reset(fd);
    temp_path_ = std::move(path);
  }

  void EmptyTemp() override {
    if (::ftruncate(temp_fd_.Get(), 0) != 0) throw SystemFailure(errno);
  }

  void CopyPrefix(std::uint64_t size) override {
    CopyRange(source_fd_.Get(), temp_fd_.Get(), 0, size);
  }

  void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) override {
    WriteAllAt(temp_fd_.Get(), data, size, static_cast<off_t>(offset));
  }

  Failure CompleteTemp() override {
    const int tmp = temp_fd_.Get();
    struct stat now;
    if (::fstat(tmp, &now) != 0) return AbandonWith(Failure::SystemError(errno));
    // The owner first: a change of owner clears the set-user-ID bits, which
    // the mode then puts back.
    if ((now.st_uid != start_.st_uid || now.st_gid != start_.st_gid) &&
        ::fchown(tmp, start_.st_uid, start_.st_gid) != 0) {
      return AbandonWith(errno == EPERM ? Failure::Of(Refusal::OtherOwner)
                                        : Failure::SystemError(errno));
    }
    CopyExtendedAttributes(source_fd_.Get(), tmp);
    if (::fchmod(tmp, start_.st_mode & 07777) != 0) return AbandonWith(Failure::SystemError(errno));
    if (keepDate_) {
      const timespec times[2] = {start_.st_atim, start_.st_mtim};
      if (::futimens(tmp, times) != 0) return AbandonWith(Failure::SystemError(errno));
    }
    return {};
  }

  Failure DeleteTemp() override {
    SignalsBlocked blocked;
    Failure removal = RemoveTemp(temp_path_);
    UnregisterTemp(slot_);
    slot_ = -1;
    temp_path_.clear();
    temp_fd_.Reset();
    return removal;
  }

 private:
  // Size, time and identity as they were when the conversion began.
  Failure CheckUnchanged() {
    struct stat fd_now;
    struct stat path_now;
    if (::fstat(source_fd_.Get(), &fd_now) != 0) return Failure::SystemError(errno);
    if (::stat(target_.c_str(), &path_now) != 0) {
      return errno == ENOENT ? Failure::Of(Refusal::ChangedMeanwhile) : Failure::SystemError(errno);
    }
    const bool same = fd_now.st_size == start_.st_size &&
                      SameTime(fd_now.st_mtim, start_.st_mtim) &&
                      source_.BytesRead() == static_cast<std::uint64_t>(start_.st_size) &&
                      path_now.st_dev == start_.st_dev && path_now.st_ino == start_.st_ino;
    return same ? Failure{} : Failure::Of(Refusal::ChangedMeanwhile);
  }

  // The temporary file is durable: the converted text goes into the file's
  // own inode, from the first byte that differs. Signals wait until it is
  // complete, so the file is never left half written by them.
  Failure WriteBack() {
    SignalsBlocked blocked;
    FdOwner out;
    int fd;
    do fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return AbandonWith(Failure::SystemError(errno));
    out.Reset(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_ino != start_.st_ino || st.st_dev != start_.st_dev) {
      return AbandonWith(Failure::Of(Refusal::ChangedMeanwhile));
    }
    const std::uint64_t prefix = Prefix();
    const std::uint64_t size = Size();
    int error = 0;
    try {
      CopyRange(temp_fd_.Get(), fd, static_cast<off_t>(prefix), size - prefix);
      if (::ftruncate(fd, static_cast<off_t>(size)) != 0) throw SystemFailure(errno);
      if (keepDate_) {
        const timespec times[2] = {start_.st_atim, start_.st_mtim};
        if (::futimens(fd, times) != 0) throw SystemFailure(errno);
      }
      if (::fsync(fd) != 0) throw SystemFailure(errno);
    } catch (const SystemFailure& e) {
      error = e.Code();
    }
    if (error != 0) {
      // The file may be half written: the temporary file, complete and
      // durable, is the converted text and must stay.
      Failure failure{Refusal::WriteBackIncomplete, error, temp_path_, {}, 0};
      UnregisterTemp(slot_);
      slot_ = -1;
      temp_path_.clear();
      temp_fd_.Reset();
      return failure;
    }
    Failure removal = Abandon();
    source_fd_.Reset();
    return removal;
  }

  FdOwner source_fd_;
  struct stat start_;
  FileSource source_;
  FdOwner temp_fd_;
  int slot_ = -1;
};

// May the user replace this file? Root may write anything, so for root a file
// without any write permission counts as read-only, as it does for everyone
// else.
Failure CheckReplaceable(const std::string& target, int fd, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == 0) {
    if ((st.st_mode & 0222) == 0) return Failure::Of(Refusal::ReadOnly);
  } else if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM) return Failure::Of(Refusal::ReadOnly);
    return Failure::SystemError(errno);
  }
#ifdef FS_IOC_GETFLAGS
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
    return Failure::Of(Refusal::Immutable);
  }
#else
  (void)fd;
#endif
  // A replaced file would be ours: only root can give it back to its owner.
  if (me != 0 && (st.st_uid != me || !InOurGroups(st.st_gid))) {
    return Failure::Of(Refusal::OtherOwner);
  }
  return {};
}

int Lock(int fd, bool wait) {
  int result;
  do result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  // A file system without locks still converts; two runs at once on it may
  // then see each other's change and leave the file to the other.
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
  return errno;
}

}  // namespace

std::string SystemErrorText(int code) { return std::strerror(code); }

Failure Examine(const std::string& path, EntryKind& kind) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Failure::SystemError(errno);
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) return Failure::SystemError(errno);
    kind = S_ISDIR(st.st_mode)   ? EntryKind::LinkToFolder
           : S_ISREG(st.st_mode) ? EntryKind::LinkToFile
                                 : EntryKind::Other;
    return {};
  }
  kind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
         : S_ISREG(st.st_mode) ? EntryKind::File
                               : EntryKind::Other;
  return {};
}

Failure ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return Failure::SystemError(errno);
  const int dirFd = ::dirfd(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
    }
    if (type == DT_REG) kind = EntryKind::File;
    if (type == DT_DIR) kind = EntryKind::Folder;
    if (type == DT_LNK) {
      kind = ::fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)
                 ? EntryKind::LinkToFolder
                 : EntryKind::LinkToFile;
    }
    entries.push_back({name, kind});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return Failure::SystemError(error);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths,
                        std::vector<std::string>& unnameable) {
  paths.assign(1, operand);
  unnameable.clear();
  return {};
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, Failure& failure) {
  struct stat st;
  const int fd = OpenForReading(path, st, failure);
  if (fd < 0) return nullptr;
  return std::make_unique<DescriptorInput>(fd, true, off_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const std::string& path, bool keepDate,
                                                       bool wait, bool& busy, Failure& failure) {
  busy = false;
  // A link is kept: its target is what gets converted and replaced.
  std::string target = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) != 0) {
    failure = Failure::SystemError(errno);
    return nullptr;
  }
  if (S_ISLNK(lst.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
      failure = Failure::SystemError(errno);
      return nullptr;
    }
    target = real;
    ::free(real);
  }
  // Another run that replaced the file while this one waited for it leaves a
  // new file under the name: start again with that one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    struct stat st;
    const int fd = OpenForReading(target, st, failure);
    if (fd < 0) return nullptr;
    if (const Failure refused = CheckReplaceable(target, fd, st)) {
      ::close(fd);
      failure = refused;
      return nullptr;
    }
    if (const int error = Lock(fd, wait); error != 0) {
      ::close(fd);
      if (error == EWOULDBLOCK) {
        busy = true;
      } else {
        failure = Failure::SystemError(error);
      }
      return nullptr;
    }
    struct stat now;
    if (::stat(target.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
      if (::fstat(fd, &st) != 0) {
        failure = Failure::SystemError(errno);
        ::close(fd);
        return nullptr;
      }
      return std::make_unique<PosixReplaceableFile>(target, fd, st, keepDate);
    }
    ::close(fd);
  }
  failure = Failure::Of(Refusal::ChangedMeanwhile);
  return nullptr;
}

std::size_t ReplacementBatchLimit() {
  // Each waiting file holds two descriptors.
  rlimit limit{};
  std::size_t files = 128;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    files = std::min<std::size_t>(files, static_cast<std::size_t>(limit.rlim_cur) / 4);
  }
  return std::clamp<std::size_t>(files, 1, kSlots);
}

std::vector<Failure> CommitReplacements(const std::vector<ReplaceableFile*>& files) {
  std::vector<Failure> results(files.size());
  // Durability first, for the whole batch: one syncfs per file system
  // instead of one fsync per file.
#ifdef __linux__
  std::set<dev_t> synced;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<PosixReplaceableFile*>(files[i]);
    if (!file.HasTemp() || synced.count(file.Device())) continue;
    synced.insert(file.Device());
    if (::syncfs(file.TempFd()) != 0) {
      const int error = errno;
      for (std::size_t j = i; j < files.size(); ++j) {
        auto& other = *static_cast<PosixReplaceableFile*>(files[j]);
        if (other.HasTemp() && other.Device() == file.Device()) {
          results[j] = other.AbandonWith(Failure::SystemError(error));
        }
      }
    }
  }
#else
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<PosixReplaceableFile*>(files[i]);
    if (file.HasTemp() && ::fsync(file.TempFd()) != 0) {
      results[i] = file.AbandonWith(Failure::SystemError(errno));
    }
  }
#endif
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<PosixReplaceableFile*>(files[i]);
    if (results[i] || !file.HasTemp()) continue;
    results[i] = file.Replace();
  }
  return results;
}

void RemoveTemporaryFilesOnSignals() {
  for (int sig : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTempsAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace lorvex::replace
