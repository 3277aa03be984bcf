// Replacing a file in place on POSIX: the temporary file is made in the
// folder that holds the file, found through the descriptors opened for it,
// and renamed over the file there once it is complete and durable. A file
// with several names is written back into instead (write_back_posix.cpp).
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "files/replaceable_file_posix.h"
#include "files/temp_registry_posix.h"

namespace lorvex::replace {
namespace {

using posix::FdOwner;
using posix::FileSource;
using posix::OpenedFile;

using DescriptorInput = InputFile<FdOwner, FileSource>;

// Reads go on blocking once a FIFO could not hold the open up.
void ReadyForReading(int fd, std::uint64_t size) {
  // A small file is read in one piece: nothing to arrange.
  if (size < (1u << 20)) return;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

}  // namespace

PosixReplaceableFile::~PosixReplaceableFile() { Abandon(); }

Failure PosixReplaceableFile::Replace() {
  struct stat now;
  if (const Failure changed = CheckUnchanged(now)) return AbandonWith(changed);
  if (now.st_nlink > 1) return WriteBack();
  if (::renameat(file_.folder.Get(), temp_name_.c_str(), file_.folder.Get(), file_.name.c_str()) !=
      0) {
    return AbandonWith(Failure::SystemError(errno));
  }
  Forget();
  temp_fd_.Reset();
  file_.fd.Reset();  // lets a second run on the same file go on
  return {};
}

// The file is made under its name, exclusively, and then locked. A run
// that sweeps up leftovers may take it in between, when it is empty and
// held by no one: then this run finds the lock taken, and leaves the file
// to the sweep, or finds its file without a name once it is complete
// (CompleteTemp), and makes another. A known name that is taken is looked
// at: a leftover of a killed run on this name goes, and the name is ours.
void PosixReplaceableFile::CreateTemp() {
  // Other threads, and a signal, may meet the slot at any step.
  posix::SlotsChanging changing;
  const std::string stem = TemporaryNameStem(file_.name);
  const int folder = file_.folder.Get();
  int known = 0;
  bool looked = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + (known < posix::kKnownNames ? posix::KnownPart(file_.name, known)
                                                          : posix::RandomPart());
    const int slot = posix::ReserveTemp(folder, name);
    FdOwner fd(posix::OpenAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (fd.Get() < 0) {
      const int error = errno;
      posix::UnregisterTemp(slot);
      if (error != EEXIST) throw SystemFailure(error);
      if (known < posix::kKnownNames) {
        if (!looked && posix::RemoveStaleTemporary(folder, file_.folderPath, name, file_.name) !=
                           posix::Leftover::Kept) {
          looked = true;  // once more, now that it is free
        } else {
          ++known;
          looked = false;
        }
      }
      continue;
    }
    leftoversLooked_ = true;
    posix::OwnTemp(slot);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      posix::UnregisterTemp(slot);
      if (known < posix::kKnownNames) ++known;
      continue;
    }
    Adopt(slot, std::move(fd), std::move(name));
    return;
  }
  throw SystemFailure(EEXIST);
}

void PosixReplaceableFile::EmptyTemp() {
  if (::ftruncate(temp_fd_.Get(), 0) != 0) throw SystemFailure(errno);
  written_back_ = 0;
}

void PosixReplaceableFile::CopyPrefix(std::uint64_t size) {
  posix::CopyRange(file_.fd.Get(), temp_fd_.Get(), 0, size);
}

void PosixReplaceableFile::WriteTemp(const char* data, std::size_t size, std::uint64_t offset) {
  posix::WriteAllAt(temp_fd_.Get(), data, size, static_cast<off_t>(offset));
  StartWriteBack(offset + size);
}

Failure PosixReplaceableFile::CompleteTemp() {
  for (int attempt = 0;; ++attempt) {
    struct stat temp;
    if (const Failure failure =
            posix::CopyMetadata(file_.fd.Get(), temp_fd_.Get(), file_.st, keepDate_, &temp)) {
      return AbandonWith(failure);
    }
    if (temp.st_nlink > 0) return {};
    // A sweep removed the file before it was locked: the text moves to a
    // new one, held from the start.
    if (attempt == 3) return AbandonWith(Failure::SystemError(ENOENT));
    if (const Failure failure = Remake(static_cast<std::uint64_t>(temp.st_size))) {
      return AbandonWith(failure);
    }
  }
}

void PosixReplaceableFile::AbandonedUnwritten() {
  // A leftover of a run on this name is found by the name it has, while
  // the file is as that run left it.
  if (!file_.probeLeftovers || leftoversLooked_) return;
  leftoversLooked_ = true;
  const std::string stem = TemporaryNameStem(file_.name);
  for (int known = 0; known < posix::kKnownNames; ++known) {
    if (posix::RemoveStaleTemporary(file_.folder.Get(), file_.folderPath,
                                    stem + posix::KnownPart(file_.name, known),
                                    file_.name) == posix::Leftover::None) {
      break;
    }
  }
}

Failure PosixReplaceableFile::DeleteTemp() {
  posix::SignalsBlocked blocked;
  Failure removal;
  if (::unlinkat(file_.folder.Get(), temp_name_.c_str(), 0) != 0 && errno != ENOENT) {
    removal = Failure::Leftover(temp_path_, errno);
  }
  Forget();
  temp_fd_.Reset();
  return removal;
}

void PosixReplaceableFile::Adopt(int slot, FdOwner fd, std::string name) {
  slot_ = slot;
  temp_fd_ = std::move(fd);
  temp_path_ = JoinPath(file_.folderPath, name);
  temp_name_ = std::move(name);
}

// The disk starts on each few MiB as soon as they are written, so that the
// batch's syncfs (or fsync) finds little left to do and the disk works
// while the conversion goes on. Only a hint: its failure is passed over,
// as a failed write-back it started is not. The kernel keeps that error
// for the syncfs or fsync that must succeed before the rename.
void PosixReplaceableFile::StartWriteBack(std::uint64_t end) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr std::uint64_t kStep = std::uint64_t{8} << 20;
  if (end - written_back_ < kStep) return;
  ::sync_file_range(temp_fd_.Get(), static_cast<off_t>(written_back_),
                    static_cast<off_t>(end - written_back_), SYNC_FILE_RANGE_WRITE);
  written_back_ = end;
#else
  (void)end;
#endif
}

void PosixReplaceableFile::Forget() {
  posix::UnregisterTemp(slot_);
  slot_ = -1;
  temp_path_.clear();
  temp_name_.clear();
}

Failure PosixReplaceableFile::Remake(std::uint64_t size) {
  FdOwner old(temp_fd_.Release());
  Forget();
  try {
    CreateTemp();
    posix::CopyRange(old.Get(), temp_fd_.Get(), 0, size);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  return {};
}

Failure PosixReplaceableFile::CheckUnchanged(struct stat& now) {
  struct stat entry_now;
  if (::fstat(file_.fd.Get(), &now) != 0) return Failure::SystemError(errno);
  if (::fstatat(file_.folder.Get(), file_.name.c_str(), &entry_now, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Failure::Of(Refusal::ChangedMeanwhile) : Failure::SystemError(errno);
  }
  const bool same = now.st_size == file_.st.st_size &&
                    posix::SameTime(now.st_mtim, file_.st.st_mtim) &&
                    source_.BytesRead() == static_cast<std::uint64_t>(file_.st.st_size) &&
                    posix::SameFile(entry_now, file_.st);
  return same ? Failure{} : Failure::Of(Refusal::ChangedMeanwhile);
}

std::string SystemErrorText(int code) { return std::strerror(code); }

bool IsNotFound(const Failure& failure) noexcept {
  return failure.what == Refusal::System && (failure.code == ENOENT || failure.code == ENOTDIR);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const FileRef& file, Failure& failure) {
  OpenedFile opened;
  if ((failure = posix::OpenFile(file, opened))) return nullptr;
  if ((failure = RefusePendingWriteBack(opened))) return nullptr;
  ReadyForReading(opened.fd.Get(), static_cast<std::uint64_t>(opened.st.st_size));
  return std::make_unique<DescriptorInput>(opened.fd.Release(), true, off_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const FileRef& file, bool keepDate,
                                                       bool wait, bool& busy, Failure& failure) {
  busy = false;
  // Another run that replaced the file while this one waited for it leaves a
  // new file under the name: start again with that one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    OpenedFile opened;
    if ((failure = posix::OpenFile(file, opened, true))) return nullptr;
    if ((failure = posix::CheckReplaceable(opened.fd.Get(), opened.st, opened.immutable))) {
      return nullptr;
    }
    int error = opened.lockError;
    if (error == EWOULDBLOCK && wait) {
      error = posix::Lock(opened.fd.Get(), true);
      // Whoever held it may have put a new file under the name, or written
      // into this one: the entry must still name it, and it is looked at
      // again.
      struct stat now;
      if (error == 0 &&
          (::fstatat(opened.folder.Get(), opened.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
           !posix::SameFile(now, opened.st))) {
        continue;
      }
      if (error == 0) opened.st = now;
    }
    if (error == EWOULDBLOCK) {
      busy = true;
      return nullptr;
    }
    if (error != 0) {
      failure = posix::LockFailure(error);
      return nullptr;
    }
    // Locked before it was looked at: a file that another run replaced just
    // before has no name left.
    if (opened.st.st_nlink == 0) continue;
    if ((failure = FinishPendingWriteBack(opened))) return nullptr;
    ReadyForReading(opened.fd.Get(), static_cast<std::uint64_t>(opened.st.st_size));
    return std::make_unique<PosixReplaceableFile>(std::move(opened), keepDate);
  }
  failure = Failure::Of(Refusal::ChangedMeanwhile);
  return nullptr;
}

std::size_t ReplacementBatchLimit() {
  // Each waiting file holds two descriptors, the file and the temporary
  // file, and may hold its folder's.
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
  // instead of one fsync per file. A file system with one file in the batch
  // gets an fsync: syncfs would also wait for whatever else is dirty there.
#ifdef __linux__
  std::map<dev_t, std::size_t> onDevice;
  for (const ReplaceableFile* waiting : files) {
    const auto& file = *static_cast<const PosixReplaceableFile*>(waiting);
    if (file.HasTemp()) ++onDevice[file.Device()];
  }
  std::set<dev_t> synced;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<PosixReplaceableFile*>(files[i]);
    if (!file.HasTemp() || synced.count(file.Device())) continue;
    synced.insert(file.Device());
    const bool alone = onDevice[file.Device()] == 1;
    if ((alone ? ::fsync(file.TempFd()) : ::syncfs(file.TempFd())) != 0) {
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
  // The signals wait until the batch is in place: a temporary file that has
  // become its file must not be removed by its old name.
  posix::SignalsBlocked blocked;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<PosixReplaceableFile*>(files[i]);
    if (results[i] || !file.HasTemp()) continue;
    results[i] = file.Replace();
  }
  return results;
}

}  // namespace lorvex::replace
