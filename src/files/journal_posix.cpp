// A file with several hard links is converted by writing the new text back
// into the file itself. A kill in the middle of that would leave it half old,
// half new, so the complete, durable temporary file first becomes a journal:
//
// - Bound to one file in one state. After the converted text, the journal
//   holds a record: device, inode, generation, owner, mode and
//   security.capability of the file, the size and time the write-back started
//   from, and hashes of the old text (per kilobyte) and of the new. The only
//   states a kill can leave are the old text, the new text, or the new text
//   up to a point with the old text after it; a later run applies the journal
//   only to a file in one of them, and keeps the journal under a name of its
//   own (".NAME.lorvex-kept-...", the converted text alone) otherwise.
// - Found through any name. The journal is ".NAME.lorvex-wb-INODE" beside
//   the name the run used, and while the write-back runs the file itself
//   carries an extended attribute that names the journal's folder and name.
//   Any run that opens a file with several names reads that mark first.
// - Left alone when it has gained a name (a snapshot of the folder): the file
//   stays as it is, with a message, until the user removes one of the two.
// - Nobody writes meanwhile: the write-back holds a write lease, which the
//   system grants only while no other process has the file open, and the
//   space for the new size is reserved before the first byte.
//
// A live run holds a lock on each of its temporary files and journals. One
// that nobody holds is a leftover of a run that was killed. Only a file that
// is regular, has one name, belongs to the user who runs and bears the
// checked name (or, for a journal, a valid record) counts as ours; anything
// else is left alone without a word.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "files/journal_record.h"
#include "files/posix_files.h"

namespace lorvex::replace::posix {
namespace {

constexpr char kCapability[] = "security.capability";
using namespace record;

// The error of the last read that failed, 0 when a read found the file
// shorter than its size said.
int gReadError = 0;

bool ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      gReadError = got < 0 ? errno : 0;
      return false;
    }
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// `fd` as the record reads it.
Reader ReaderOf(int fd) {
  return [fd](char* buffer, std::size_t size, std::uint64_t offset) {
    gReadError = 0;
    if (ReadAt(fd, buffer, size, offset)) return 0;
    return gReadError ? gReadError : kShortRead;
  };
}

std::uint64_t Generation(int fd) {
  int generation = 0;
  return ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0 ? static_cast<unsigned>(generation) : 0;
}

bool Binds(const std::vector<std::uint64_t>& words, int fd, const struct stat& st) {
  return words[kDevice] == static_cast<std::uint64_t>(st.st_dev) &&
         words[kInode] == static_cast<std::uint64_t>(st.st_ino) &&
         words[kOwner] == static_cast<std::uint64_t>(st.st_uid) &&
         words[kGeneration] == Generation(fd);
}

}  // namespace

bool ReadJournalRecord(int fd, const struct stat& st, std::vector<std::uint64_t>& words,
                       std::uint64_t& textSize) {
  int error = 0;
  const bool read = record::ReadRecord(ReaderOf(fd), static_cast<std::uint64_t>(st.st_size), words,
                                       textSize, error);
  gReadError = error;
  return read;
}

bool Unheld(int fd) {
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

bool NoJournal(int error) {
  return error == ENOENT || error == ELOOP || error == EACCES || error == EPERM ||
         error == ENOTDIR || error == ENXIO || error == EISDIR;
}

bool OpenJournal(int folder, const std::string& name, int fd, const struct stat& st,
                 Journal& journal, int* error) {
  FdOwner probe(OpenAt(folder, name.c_str(), kProbeFlags));
  if (probe.Get() < 0 && error && !NoJournal(errno)) *error = errno;
  struct stat js;
  std::vector<std::uint64_t> words;
  std::uint64_t textSize = 0;
  if (probe.Get() < 0 || ::fstat(probe.Get(), &js) != 0 || !S_ISREG(js.st_mode) ||
      js.st_uid != st.st_uid) {
    return false;
  }
  gReadError = 0;
  if (!ReadJournalRecord(probe.Get(), js, words, textSize)) {
    if (error && gReadError) *error = gReadError;
    return false;
  }
  if (!Binds(words, fd, st)) return false;
  journal.record = words;
  journal.fd = std::move(probe);
  journal.name = name;
  journal.textSize = textSize;
  journal.linked = js.st_nlink > 1;
  journal.live = !Unheld(journal.fd.Get());
  return true;
}

namespace {

// The mark: the journal's folder (device and inode, then its path) and name.
std::string MarkValue(int folder, const std::string& journal) {
  struct stat st;
  char path[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t length = ::readlink(self.c_str(), path, sizeof path);
  if (::fstat(folder, &st) != 0 || length <= 0 || length >= static_cast<ssize_t>(sizeof path)) {
    return {};
  }
  const std::uint64_t id[2] = {static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino)};
  return std::string(reinterpret_cast<const char*>(id), sizeof id) +
         std::string(path, static_cast<std::size_t>(length)) + '\0' + journal;
}

bool FollowMark(int fd, const struct stat& st, Journal& journal) {
  char value[PATH_MAX + NAME_MAX + 32];
  const ssize_t length = ::fgetxattr(fd, kWriteBackMark, value, sizeof value);
  if (length <= 16) return false;
  const std::string mark(value, static_cast<std::size_t>(length));
  const std::size_t end = mark.find('\0', 16);
  if (end == std::string::npos || mark[16] != '/') return false;
  const std::string folderPath = mark.substr(16, end - 16);
  const std::string name = mark.substr(end + 1);
  if (name.empty() || name.find('/') != std::string::npos) return false;
  FdOwner folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat fs;
  std::uint64_t id[2];
  std::memcpy(id, mark.data(), sizeof id);
  if (folder.Get() < 0 || ::fstat(folder.Get(), &fs) != 0 ||
      id[0] != static_cast<std::uint64_t>(fs.st_dev) ||
      id[1] != static_cast<std::uint64_t>(fs.st_ino) ||
      !OpenJournal(folder.Get(), name, fd, st, journal)) {
    return false;
  }
  journal.folder = std::move(folder);
  journal.path = JoinPath(folderPath, name);
  return true;
}

Failure KeepJournal(const std::string& path, Journal& journal) {
  // The converted text alone, under a name the sweep does not take for ours.
  std::string kept = journal.name;
  kept.replace(kept.rfind(".lorvex-wb-"), std::string::npos, ".lorvex-kept-");
  unsigned char random[kTemporaryRandom];
  for (std::size_t i = 0; i < kTemporaryRandom; ++i) {
    random[i] = static_cast<unsigned char>(
        Mix(reinterpret_cast<std::uintptr_t>(&kept) ^ static_cast<std::uint64_t>(::getpid()) ^ i));
  }
  kept += TemporarySuffix(random);
  const std::string keptPath = JoinPath(FolderOf(journal.path), kept);
  if (::renameat2(journal.folder.Get(), journal.name.c_str(), journal.folder.Get(), kept.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return Failure::SystemError(errno);
  }
  FdOwner text(OpenAt(journal.folder.Get(), kept.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
  struct stat before, now;
  if (text.Get() < 0 || ::fstat(text.Get(), &now) != 0 || ::fstat(journal.fd.Get(), &before) != 0 ||
      !SameFile(now, before) ||
      ::ftruncate(text.Get(), static_cast<off_t>(journal.textSize)) != 0) {
    return Failure::SystemError(errno ? errno : EINVAL);
  }
  Failure keptFailure = Failure::Of(Refusal::WriteBackKept);
  keptFailure.keptPath = keptPath;
  AddNotice({path, journal.path, true, keptFailure});
  return {};
}

void Forget(Journal& journal) {
  journal.folder.Reset();
  journal.fd.Reset();
  journal.name.clear();
  journal.path.clear();
  journal.textSize = 0;
  journal.live = journal.linked = false;
}

}  // namespace

Failure FindJournal(const OpenedFile& file, Journal& journal) {
  const int fd = file.fd.Get();
  if (file.st.st_nlink > 1 && FollowMark(fd, file.st, journal)) return {};
  Forget(journal);
  // A journal that came after the listing was made by a run that held the
  // file, while it had other names: those are still there, or the file has
  // one name and the listing is the only way to the journal that is left.
  if (file.noJournalBeside && file.st.st_nlink == 1) return {};
  const std::string name = JournalName(file.name, static_cast<std::uint64_t>(file.st.st_ino));
  int error = 0;
  if (!OpenJournal(file.folder.Get(), name, fd, file.st, journal, &error)) {
    Forget(journal);
    return error ? Failure::SystemError(error) : Failure{};
  }
  journal.folder.Reset(::fcntl(file.folder.Get(), F_DUPFD_CLOEXEC, 0));
  journal.path = JoinPath(file.folderPath, name);
  return {};
}

JournalState RecogniseState(int file, const Journal& journal, int& error) {
  struct stat fs;
  error = 0;
  if (::fstat(file, &fs) != 0) {
    error = errno;
    return JournalState::Other;
  }
  return record::RecogniseState(ReaderOf(file), static_cast<std::uint64_t>(fs.st_size),
                                ReaderOf(journal.fd.Get()), journal.record, journal.textSize, EIO,
                                error);
}

Failure WriteJournalRecord(int temp, std::uint64_t newSize, int file, const struct stat& st,
                           bool keepDate, std::vector<std::uint64_t>& record) {
  std::vector<std::uint64_t> words(kBlocks, 0);
  words[kDevice] = static_cast<std::uint64_t>(st.st_dev);
  words[kInode] = static_cast<std::uint64_t>(st.st_ino);
  words[kGeneration] = Generation(file);
  words[kOwner] = static_cast<std::uint64_t>(st.st_uid);
  words[kMode] = static_cast<std::uint64_t>(st.st_mode);
  words[kOldSize] = static_cast<std::uint64_t>(st.st_size);
  words[kSeconds] = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  words[kNanoseconds] = static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  words[kNewSize] = newSize;
  words[kKeepDate] = keepDate;
  words[kAccessSeconds] = static_cast<std::uint64_t>(st.st_atim.tv_sec);
  words[kAccessNanoseconds] = static_cast<std::uint64_t>(st.st_atim.tv_nsec);
  const ssize_t cap = ::fgetxattr(file, kCapability, &words[kCap], kCapWords * 8);
  if (cap < 0 && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) {
    return Failure::SystemError(errno);
  }
  if (cap < 0 && errno == ERANGE)
    return Failure{Refusal::AttributeNotKept, ERANGE, kCapability, {}, 0};
  words[kCapLength] = cap < 0 ? 0 : static_cast<std::uint64_t>(cap);
  int error = 0;
  const std::vector<std::uint64_t> footer = Seal(words, ReaderOf(file), ReaderOf(temp), error);
  if (error) return Failure::SystemError(error == kShortRead ? EIO : error);
  try {
    WriteAllAt(temp, reinterpret_cast<const char*>(words.data()), words.size() * 8,
               static_cast<off_t>(newSize));
    WriteAllAt(temp, reinterpret_cast<const char*>(footer.data()), kFooter * 8,
               static_cast<off_t>(newSize + words.size() * 8));
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  if (::fsync(temp) != 0) return Failure::SystemError(errno);
  record = std::move(words);
  return {};
}

int MarkWriteBack(int file, int folder, const std::string& journal) {
  const std::string value = MarkValue(folder, journal);
  if (value.empty() || ::fsetxattr(file, kWriteBackMark, value.data(), value.size(), 0) == 0 ||
      errno == ENOTSUP) {
    return 0;
  }
  return errno;
}

int ReserveSpace(int file, std::uint64_t size) {
  int result;
  do result = ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  return errno;
}

int GiveBackPrivileges(int target, const std::vector<std::uint64_t>& record) {
  if (::fchmod(target, static_cast<mode_t>(record[kMode] & 07777)) != 0) return errno;
  if (record[kCapLength] > 0 &&
      ::fsetxattr(target, kCapability, &record[kCap], record[kCapLength], 0) != 0) {
    return errno;
  }
  return 0;
}

Failure CompleteWriteBack(const Journal& journal, int target, std::uint64_t from) {
  const std::vector<std::uint64_t>& words = journal.record;
  const std::uint64_t size = journal.textSize;
  try {
    CopyRange(journal.fd.Get(), target, static_cast<off_t>(from), size - std::min(from, size));
    if (::ftruncate(target, static_cast<off_t>(size)) != 0) throw SystemFailure(errno);
    if (const int error = GiveBackPrivileges(target, words)) throw SystemFailure(error);
    if (words[kKeepDate]) {
      const timespec times[2] = {
          {static_cast<time_t>(words[kAccessSeconds]),
           static_cast<long>(words[kAccessNanoseconds])},
          {static_cast<time_t>(words[kSeconds]), static_cast<long>(words[kNanoseconds])}};
      if (::futimens(target, times) != 0) throw SystemFailure(errno);
    }
    if (::fsync(target) != 0) throw SystemFailure(errno);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  // The file is whole and durable: the journal has done its work. Should its
  // removal be lost in a crash, the next run finds the file in the new state.
  if (::unlinkat(journal.folder.Get(), journal.name.c_str(), 0) != 0 && errno != ENOENT) {
    return Failure::Leftover(journal.path, errno);
  }
  // Only now: until the journal is gone, the mark must lead to it. A mark
  // left behind leads nowhere and is passed over.
  if (::fremovexattr(target, kWriteBackMark) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return Failure::SystemError(errno);
  }
  return {};
}

Failure SettleJournal(OpenedFile& file, Journal& journal) {
  FdOwner out(
      OpenAt(file.folder.Get(), file.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (out.Get() < 0) return Failure::SystemError(errno);
  if (::fstat(out.Get(), &st) != 0 || !SameFile(st, file.st)) {
    return Failure::Of(Refusal::ChangedMeanwhile);
  }
  // Nobody may write into the file while the journal's text goes in, so
  // the state is told and the text written under a lease, as the write-back
  // was. The lease wants `out` to be the only descriptor open on the file:
  // the lock moves over to it, and it is the file's descriptor afterwards.
  file.fd.Reset();
  if (const int error = Lock(out.Get(), false)) {
    return error == EWOULDBLOCK ? Failure::Of(Refusal::ChangedMeanwhile)
                                : Failure::SystemError(error);
  }
  if (const int error = TakeLease(out.Get())) return LockFailure(error);
  int error = 0;
  const JournalState state = RecogniseState(out.Get(), journal, error);
  if (error) return Failure::SystemError(error);
  switch (state) {
    case JournalState::Old:
    case JournalState::Mixed:
    case JournalState::New: {
      const std::uint64_t size = journal.textSize;
      const int error = ReserveSpace(out.Get(), size);
      const Failure done =
          error ? Failure::SystemError(error) : CompleteWriteBack(journal, out.Get(), 0);
      AddNotice({file.path, journal.path, true, done});
      if (done) return done;
      break;
    }
    case JournalState::Other:
      ::fremovexattr(out.Get(), kWriteBackMark);
      if (const Failure failure = KeepJournal(file.path, journal)) return failure;
      break;
  }
  GiveBackLease(out.Get());
  file.fd = std::move(out);
  if (::fstat(file.fd.Get(), &file.st) != 0) return Failure::SystemError(errno);
  if (::lseek(file.fd.Get(), 0, SEEK_SET) != 0) return Failure::SystemError(errno);
  return {};
}

}  // namespace lorvex::replace::posix
