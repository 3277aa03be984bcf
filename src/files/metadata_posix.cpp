// What a replaced file keeps of the file it replaces, and who may replace it.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/posix_files.h"

namespace lorvex::replace::posix {
namespace {

bool InOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Write permission as the system grants it for the open file itself (ACLs
// included), asked through /proc; without /proc, from the mode bits.
int CheckWritable(int fd, const struct stat& st) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  if (errno != ENOENT && errno != ENOTDIR) return errno;
  const uid_t me = EffectiveUser();
  const mode_t bit = st.st_uid == me ? S_IWUSR : InOurGroups(st.st_gid) ? S_IWGRP : S_IWOTH;
  return (st.st_mode & bit) ? 0 : EACCES;
}

#ifdef __linux__
// Extended attributes carry ACLs and security labels: one that cannot be
// given to the temporary file would be lost with the replace, so the file
// is then left as it is.
Failure CopyExtendedAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) {
    return errno == ENOTSUP ? Failure{} : Failure::SystemError(errno);
  }
  if (size == 0) return {};
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return Failure::SystemError(errno);
  std::string value;
  std::string present;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    // The mark of a write-back under way belongs to that file alone.
    if (std::strcmp(name, kWriteBackMark) == 0) continue;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) {
      if (errno == ENODATA) continue;  // removed since the listing
      return Failure{Refusal::AttributeNotKept, errno, name, {}, 0};
    }
    value.resize(static_cast<std::size_t>(length));
    const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
    if (got < 0) return Failure{Refusal::AttributeNotKept, errno, name, {}, 0};
    value.resize(static_cast<std::size_t>(got));
    if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) continue;
    const int error = errno;
    // The system may have given the new file the same value already (a
    // label or inherited ACL): nothing is lost then.
    const ssize_t there = ::fgetxattr(to, name, nullptr, 0);
    if (there == got) {
      present.resize(static_cast<std::size_t>(there));
      if (::fgetxattr(to, name, present.data(), present.size()) == there && present == value) {
        continue;
      }
    }
    return Failure{Refusal::AttributeNotKept, error, name, {}, 0};
  }
  return {};
}
#endif

}  // namespace

uid_t EffectiveUser() noexcept {
  static const uid_t me = ::geteuid();
  return me;
}

int StatOpenFile(int fd, struct stat& st, int& immutable) noexcept {
  immutable = -1;
#if defined(__linux__) && defined(STATX_ATTR_IMMUTABLE)
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_mask & STATX_BASIC_STATS) == STATX_BASIC_STATS) {
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
    st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    constexpr std::uint64_t kMarks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((sx.stx_attributes_mask & kMarks) == kMarks) immutable = (sx.stx_attributes & kMarks) != 0;
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
  return ::fstat(fd, &st);
}

Failure CheckReplaceable(int fd, const struct stat& st, int immutable) {
  const uid_t me = EffectiveUser();
  // Root may write anything, so for root a file without any write
  // permission counts as read-only, as it does for everyone else.
  if (me == 0) {
    if ((st.st_mode & 0222) == 0) return Failure::Of(Refusal::ReadOnly);
  } else if (const int error = CheckWritable(fd, st)) {
    if (error == EACCES || error == EPERM || error == EROFS) return Failure::Of(Refusal::ReadOnly);
    return Failure::SystemError(error);
  }
  if (immutable == 1) return Failure::Of(Refusal::Immutable);
#ifdef FS_IOC_GETFLAGS
  int flags = 0;
  if (immutable < 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
    return Failure::Of(Refusal::Immutable);
  }
#endif
  // A replaced file would be ours: only root can give it back to its owner.
  if (me != 0 && (st.st_uid != me || !InOurGroups(st.st_gid))) {
    return Failure::Of(Refusal::OtherOwner);
  }
  return {};
}

Failure CopyMetadata([[maybe_unused]] int from, int to, const struct stat& start, bool keepDate,
                     struct stat* toBefore) {
  struct stat now;
  if (::fstat(to, &now) != 0) return Failure::SystemError(errno);
  if (toBefore) *toBefore = now;
  // The owner first: a change of owner clears the set-user-ID bits, which
  // the mode then puts back.
  if ((now.st_uid != start.st_uid || now.st_gid != start.st_gid) &&
      ::fchown(to, start.st_uid, start.st_gid) != 0) {
    return errno == EPERM ? Failure::Of(Refusal::OtherOwner) : Failure::SystemError(errno);
  }
#ifdef __linux__
  if (const Failure attributes = CopyExtendedAttributes(from, to)) return attributes;
#endif
  if (::fchmod(to, start.st_mode & 07777) != 0) return Failure::SystemError(errno);
  if (keepDate) {
    const timespec times[2] = {start.st_atim, start.st_mtim};
    if (::futimens(to, times) != 0) return Failure::SystemError(errno);
  }
  return {};
}

}  // namespace lorvex::replace::posix
