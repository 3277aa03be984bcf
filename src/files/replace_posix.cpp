// Replacing a file in place on POSIX: the temporary file is made in the
// folder that holds the file, found through the descriptors opened for it,
// and renamed over the file there once it is complete and durable.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>

#include "files/posix_files.h"
#include "files/replace_file.h"
#include "files/temp_registry_posix.h"

namespace lorvex::replace {
namespace {

using posix::FdOwner;
using posix::FileSource;
using posix::OpenedFile;

using DescriptorInput = InputFile<FdOwner, FileSource>;

// Reads go on blocking once a FIFO could not hold the open up.
void ReadyForReading(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

std::string RandomPart() {
  unsigned char bytes[kTemporaryRandom];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>((seed >> (i % 4 * 7)) + i * 131u);
  }
  return TemporarySuffix(bytes);
}

Failure LockFailure(int error) {
  if (error != ETIMEDOUT) return Failure::SystemError(error);
  Failure failure = Failure::Of(Refusal::Locked);
  failure.code = static_cast<int>(LockTimeout().count());
  return failure;
}

class PosixReplaceableFile final : public TempFileReplacement {
 public:
  PosixReplaceableFile(OpenedFile file, bool keepDate)
      : TempFileReplacement(file.path, keepDate), file_(std::move(file)), source_(file_.fd.Get()) {}
  ~PosixReplaceableFile() override { Abandon(); }

  ByteSource& Source() override { return source_; }

  int TempFd() const noexcept { return temp_fd_.Get(); }
  dev_t Device() const noexcept { return file_.st.st_dev; }

  Failure Replace() {
    if (const Failure changed = CheckUnchanged()) return AbandonWith(changed);
    struct stat st;
    if (::fstat(file_.fd.Get(), &st) != 0) return AbandonWith(Failure::SystemError(errno));
    if (st.st_nlink > 1) return WriteBack();
    {
      posix::SignalsBlocked blocked;
      if (::renameat(file_.folder.Get(), temp_name_.c_str(), file_.folder.Get(),
                     file_.name.c_str()) != 0) {
        return AbandonWith(Failure::SystemError(errno));
      }
      Forget();
    }
    temp_fd_.Reset();
    file_.fd.Reset();  // lets a second run on the same file go on
    return {};
  }

 protected:
  void CreateTemp() override {
    const std::string stem = TemporaryNameStem(file_.name);
    const int folder = file_.folder.Get();
    posix::SignalsBlocked blocked;
    // The file gets its name only once it is locked: a run that sweeps up
    // leftovers must never see a live temporary file unlocked.
    FdOwner fd;
#ifdef O_TMPFILE
    fd.Reset(posix::OpenAt(folder, ".", O_TMPFILE | O_RDWR, 0600));
    // Only a file system without nameless files is a reason to do without.
    if (fd.Get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw SystemFailure(errno);
    }
#endif
    if (fd.Get() >= 0) {
      ::flock(fd.Get(), LOCK_EX | LOCK_NB);
      const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
      for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + RandomPart();
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          Adopt(std::move(fd), std::move(name));
          return;
        }
        if (errno != EEXIST) break;
      }
      if (errno != ENOENT && errno != EEXIST && errno != EPERM && errno != EOPNOTSUPP) {
        throw SystemFailure(errno);
      }
      fd.Reset();
    }
    // Without nameless files: made under its name, exclusively, and locked
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = stem + RandomPart();
      fd.Reset(posix::OpenAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
      if (fd.Get() >= 0) {
        ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        Adopt(std::move(fd), std::move(name));
        return;
      }
      if (errno != EEXIST) throw SystemFailure(errno);
    }
    throw SystemFailure(EEXIST);
  }

  void EmptyTemp() override {
    if (::ftruncate(temp_fd_.Get(), 0) != 0) throw SystemFailure(errno);
  }

  void CopyPrefix(std::uint64_t size) override {
    posix::CopyRange(file_.fd.Get(), temp_fd_.Get(), 0, size);
  }

  void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) override {
    posix::WriteAllAt(temp_fd_.Get(), data, size, static_cast<off_t>(offset));
  }

  Failure CompleteTemp() override {
    if (const Failure failure =
            posix::CopyMetadata(file_.fd.Get(), temp_fd_.Get(), file_.st, keepDate_)) {
      return AbandonWith(failure);
    }
    return {};
  }

  Failure DeleteTemp() override {
    posix::SignalsBlocked blocked;
    Failure removal;
    if (::unlinkat(file_.folder.Get(), temp_name_.c_str(), 0) != 0 && errno != ENOENT) {
      removal = Failure::Leftover(temp_path_, errno);
    }
    Forget();
    temp_fd_.Reset();
    return removal;
  }

 private:
  void Adopt(FdOwner fd, std::string name) {
    slot_ = posix::RegisterTemp(file_.folder.Get(), name);
    temp_fd_ = std::move(fd);
    temp_path_ = JoinPath(file_.folderPath, name);
    temp_name_ = std::move(name);
  }

  // The temporary file is no longer ours to remove: it has taken the file's
  // place, or it is the journal of a write-back.
  void Forget() {
    posix::UnregisterTemp(slot_);
    slot_ = -1;
    temp_path_.clear();
    temp_name_.clear();
  }

  // Size, time and identity as they were when the conversion began, checked
  // on the open file and on the entry in its folder.
  Failure CheckUnchanged() {
    struct stat fd_now;
    struct stat entry_now;
    if (::fstat(file_.fd.Get(), &fd_now) != 0) return Failure::SystemError(errno);
    if (::fstatat(file_.folder.Get(), file_.name.c_str(), &entry_now, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Failure::Of(Refusal::ChangedMeanwhile) : Failure::SystemError(errno);
    }
    const bool same = fd_now.st_size == file_.st.st_size &&
                      posix::SameTime(fd_now.st_mtim, file_.st.st_mtim) &&
                      source_.BytesRead() == static_cast<std::uint64_t>(file_.st.st_size) &&
                      posix::SameFile(entry_now, file_.st);
    return same ? Failure{} : Failure::Of(Refusal::ChangedMeanwhile);
  }

  // The temporary file is durable: it becomes the journal, and the converted
  // text goes into the file's own inode from the first byte that differs.
  // Signals wait until that is done; a kill does not, and the next run
  // finishes it from the journal, through whichever name it opens.
  Failure WriteBack() {
    posix::SignalsBlocked blocked;
    const int folder = file_.folder.Get();
    FdOwner out(
        posix::OpenAt(folder, file_.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (out.Get() < 0) return AbandonWith(Failure::SystemError(errno));
    struct stat st;
    if (::fstat(out.Get(), &st) != 0 || !posix::SameFile(st, file_.st)) {
      return AbandonWith(Failure::Of(Refusal::ChangedMeanwhile));
    }
    // The lease wants this descriptor to be the only one open on the file,
    // so the lock moves over to it.
    file_.fd.Reset();
    if (const int error = posix::Lock(out.Get(), false)) {
      return AbandonWith(error == EWOULDBLOCK ? Failure::Of(Refusal::ChangedMeanwhile)
                                              : Failure::SystemError(error));
    }
    if (const int error = TakeLease(out.Get())) return AbandonWith(LockFailure(error));
    Failure done = WriteBackLeased(out.Get());
    ::fcntl(out.Get(), F_SETLEASE, F_UNLCK);
    return done;
  }

  // No other process has the file open, and none can open it before the
  // lease is given back: it is waited for as a locked file.
  static int TakeLease(int fd) {
#ifdef F_SETLEASE
    static const bool quiet = [] {
      // A lease broken by another open says so with SIGIO, whose default
      // would end the program.
      struct sigaction action {};
      if (::sigaction(SIGIO, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
        ::signal(SIGIO, SIG_IGN);
      }
      return true;
    }();
    (void)quiet;
    const auto deadline = std::chrono::steady_clock::now() + LockTimeout();
    for (;;) {
      if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return 0;
      // Without leases here (a file system without them, a file of another
      // user that this one may write) the lock alone keeps other runs away.
      if (errno == EINVAL || errno == EACCES || errno == ENOSYS) return 0;
      if (errno != EAGAIN && errno != EBUSY) return errno;
      if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
      ::usleep(20000);
    }
#else
    (void)fd;
    return 0;
#endif
  }

  Failure WriteBackLeased(int out) {
    const int folder = file_.folder.Get();
    // The last check, on the leased descriptor.
    struct stat st;
    struct stat entry;
    if (::fstat(out, &st) != 0) return AbandonWith(Failure::SystemError(errno));
    if (::fstatat(folder, file_.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !posix::SameFile(entry, file_.st) || st.st_size != file_.st.st_size ||
        !posix::SameTime(st.st_mtim, file_.st.st_mtim)) {
      return AbandonWith(Failure::Of(Refusal::ChangedMeanwhile));
    }
    struct stat temp;
    if (::fstat(temp_fd_.Get(), &temp) != 0) return AbandonWith(Failure::SystemError(errno));
    const auto newSize = static_cast<std::uint64_t>(temp.st_size);
    posix::Journal journal;
    std::vector<std::uint64_t> record;
    if (const Failure failure =
            posix::WriteJournalRecord(temp_fd_.Get(), newSize, out, st, keepDate_, record)) {
      return AbandonWith(failure);
    }
    // Space first: without it the file stays untouched.
    if (const int error = posix::ReserveSpace(out, newSize)) {
      posix::GiveBackPrivileges(out, record);
      return AbandonWith(Failure::SystemError(error));
    }
    journal.record = std::move(record);
    journal.name = JournalName(file_.name, static_cast<std::uint64_t>(file_.st.st_ino));
    journal.path = JoinPath(file_.folderPath, journal.name);
    journal.textSize = newSize;
    // The mark comes first: from the moment the journal has its name, any
    // name of the file leads to it. A mark whose journal never came is
    // passed over.
    if (const int error = posix::MarkWriteBack(out, folder, journal.name)) {
      return AbandonWith(Failure::SystemError(error));
    }
    // A journal of this file was settled when it was opened, and a live one
    // would hold the file's lock, which this run has: whatever has the
    // journal's name now is someone else's, and stays.
    // Another name is found through the mark, or by the sweep of the folder.
    const std::string plain = journal.name;
    for (int attempt = 0;; ++attempt) {
      if (::renameat2(folder, temp_name_.c_str(), folder, journal.name.c_str(), RENAME_NOREPLACE) ==
          0) {
        break;
      }
      const int error = errno;
      if (error != EEXIST || attempt == 8) {
        ::fremovexattr(out, posix::kWriteBackMark);
        return AbandonWith(Failure::SystemError(error));
      }
      journal.name = plain + "-" + RandomPart();
      journal.path = JoinPath(file_.folderPath, journal.name);
      if (const int markError = posix::MarkWriteBack(out, folder, journal.name)) {
        return AbandonWith(Failure::SystemError(markError));
      }
    }
    Forget();
    // The journal's name must be durable before the file is touched.
    if (::fsync(folder) != 0 && errno != EINVAL) {
      const int error = errno;
      if (::unlinkat(folder, journal.name.c_str(), 0) != 0) {
        return Failure{Refusal::WriteBackIncomplete, error, journal.path, {}, 0};
      }
      temp_fd_.Reset();
      return Failure::SystemError(error);
    }
    journal.fd = std::move(temp_fd_);
    journal.folder.Reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (journal.folder.Get() < 0) journal.folder.Reset(::dup(folder));
    Failure done = posix::CompleteWriteBack(journal, out, Prefix());
    journal.fd.Reset();
    if (done.what == Refusal::System &&
        ::faccessat(folder, journal.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      // The file may be half written: the journal, complete and durable,
      // holds the converted text, and the next run finishes the work.
      return Failure{Refusal::WriteBackIncomplete, done.code, journal.path, {}, 0};
    }
    return done;
  }

  OpenedFile file_;
  FileSource source_;
  FdOwner temp_fd_;
  std::string temp_name_;
  int slot_ = -1;
};

// The write-back of an interrupted run that the file's journal still holds
// is settled before the file is looked at again.
Failure FinishPendingWriteBack(OpenedFile& file) {
  posix::Journal journal;
  if (const Failure failure = posix::FindJournal(file, journal)) return failure;
  if (journal.fd.Get() < 0) return {};
  if (journal.linked) {
    Failure linked = Failure::Of(Refusal::JournalLinked);
    linked.keptPath = journal.path;
    return linked;
  }
  if (journal.live) {
    Failure pending = Failure::Of(Refusal::WriteBackLive);
    pending.keptPath = journal.path;
    return pending;
  }
  return posix::SettleJournal(file, journal);
}

}  // namespace

std::string SystemErrorText(int code) { return std::strerror(code); }

bool IsNotFound(const Failure& failure) noexcept {
  return failure.what == Refusal::System && (failure.code == ENOENT || failure.code == ENOTDIR);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const FileRef& file, Failure& failure) {
  OpenedFile opened;
  if ((failure = posix::OpenFile(file, opened))) return nullptr;
  posix::Journal journal;
  if ((failure = posix::FindJournal(opened, journal))) return nullptr;
  if (journal.fd.Get() >= 0) {
    // A half-written file is never read as if it were whole.
    int error = 0;
    const posix::JournalState state = journal.live
                                          ? posix::JournalState::Mixed
                                          : posix::RecogniseState(opened.fd.Get(), journal, error);
    if (error) {
      failure = Failure::SystemError(error);
      return nullptr;
    }
    if (journal.linked || state == posix::JournalState::Old ||
        state == posix::JournalState::Mixed) {
      failure = Failure::Of(journal.linked ? Refusal::JournalLinked
                            : journal.live ? Refusal::WriteBackLive
                                           : Refusal::WriteBackPending);
      failure.keptPath = journal.path;
      return nullptr;
    }
  }
  ReadyForReading(opened.fd.Get());
  return std::make_unique<DescriptorInput>(opened.fd.Release(), true, off_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const FileRef& file, bool keepDate,
                                                       bool wait, bool& busy, Failure& failure) {
  busy = false;
  // Another run that replaced the file while this one waited for it leaves a
  // new file under the name: start again with that one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    OpenedFile opened;
    if ((failure = posix::OpenFile(file, opened))) return nullptr;
    if ((failure = posix::CheckReplaceable(opened.fd.Get(), opened.st))) return nullptr;
    if (const int error = posix::Lock(opened.fd.Get(), wait); error != 0) {
      if (error == EWOULDBLOCK) {
        busy = true;
      } else {
        failure = LockFailure(error);
      }
      return nullptr;
    }
    struct stat now;
    if (::fstatat(opened.folder.Get(), opened.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !posix::SameFile(now, opened.st)) {
      continue;
    }
    if (::fstat(opened.fd.Get(), &opened.st) != 0) {
      failure = Failure::SystemError(errno);
      return nullptr;
    }
    if ((failure = FinishPendingWriteBack(opened))) return nullptr;
    ReadyForReading(opened.fd.Get());
    return std::make_unique<PosixReplaceableFile>(std::move(opened), keepDate);
  }
  failure = Failure::Of(Refusal::ChangedMeanwhile);
  return nullptr;
}

std::size_t ReplacementBatchLimit() {
  // Each waiting file holds three descriptors: the file, its folder and the
  // temporary file.
  rlimit limit{};
  std::size_t files = 1000;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    files = std::min<std::size_t>(files, static_cast<std::size_t>(limit.rlim_cur) / 5);
  }
  return std::clamp<std::size_t>(files, 1, posix::kTempSlots);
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

}  // namespace lorvex::replace
