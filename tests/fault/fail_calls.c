// Loaded into a program with LD_PRELOAD: fails the Nth call of one kind
// among the calls that touch files under one folder, the way a failing disk
// or a full one would, and counts the calls of each kind. Linux only.
//
//   LORVEX_FAIL_UNDER   the folder (a path prefix); calls elsewhere pass
//   LORVEX_FAIL_KIND    open, read, write, flush, close, delete, rename,
//                       meta (mode, owner, times, attributes), truncate or
//                       hint (advice to the kernel: read-ahead, write-back)
//   LORVEX_FAIL_NTH     which call of that kind fails, from 1
//   LORVEX_FAIL_LASTING 1: that call and every later one of its kind fail
//   LORVEX_FAIL_ERROR   the errno the failed call gives
//   LORVEX_FAIL_COUNTS  a file that gets the count of each kind at exit
//   LORVEX_FAIL_SIGNAL  instead of failing, that call raises this signal (9:
//                       the program is killed right there); a write writes
//                       half of its bytes first
//
// Reserving space counts as a write, a lease and removing an attribute as
// meta; a descriptor duplicated from a watched one is watched too.
// A failed close has closed the descriptor all the same, as on Linux.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

// Stands in for the C library's file calls by defining functions of the same names, which a
// preloaded library puts ahead of the real ones. Each wrapper first makes sure that the real
// functions are loaded, then decides from its path or descriptor whether the call is watched; a
// watched call of a listed kind goes through Fails, which counts it and says whether to fail it.
// Calls that pass go on through the real_ pointers. Opens and duplicates mark descriptors in
// tracked and close clears the mark, so calls that carry no path can still be tied to the folder.
// The settings come from the environment in Load, and the counts are written out when the program
// exits.
enum Kind {
  kOpen,
  kRead,
  kWrite,
  kFlush,
  kClose,
  kDelete,
  kRename,
  kMeta,
  kTruncate,
  kHint,
  kKinds
};
// Indexed by Kind, so the order must match the enum. The same words are accepted in
// LORVEX_FAIL_KIND and written to the counts file.
static const char* const kNames[kKinds] = {"open",   "read",   "write", "flush",    "close",
                                           "delete", "rename", "meta",  "truncate", "hint"};

enum { kMaxFd = 65536 };
// One mark per descriptor number, atomic because threads may open and close at the same time.
// Descriptors from kMaxFd up are not marked, so calls on them pass uncounted.
static atomic_uchar tracked[kMaxFd];
static atomic_int counts[kKinds];
static char under[4096];
static size_t underLength;
// -1 equals no Kind: with the kind unset or unknown, calls are still counted but none fails.
static int failKind = -1;
static int failNth;
static int failLasting;
static int failErrno = EIO;
static int failSignal;

// Takes the pointer's type from the system header's own declaration, so a wrapper cannot call the
// real function with the wrong signature. The pointers are null until Load has run.
#define REAL(name) static __typeof__(name)* real_##name
REAL(open);
REAL(open64);
REAL(openat);
REAL(openat64);
REAL(mkostemp);
REAL(mkostemp64);
REAL(mkstemp);
REAL(read);
REAL(pread);
REAL(pread64);
REAL(write);
REAL(pwrite);
REAL(pwrite64);
REAL(copy_file_range);
REAL(fsync);
REAL(fdatasync);
REAL(syncfs);
REAL(close);
REAL(unlink);
REAL(unlinkat);
REAL(rename);
REAL(renameat);
REAL(renameat2);
REAL(linkat);
REAL(fchmod);
REAL(fchown);
REAL(futimens);
REAL(fsetxattr);
REAL(ftruncate);
REAL(ftruncate64);
REAL(fallocate);
REAL(fallocate64);
REAL(fcntl);
REAL(fcntl64);
REAL(fremovexattr);
REAL(dup);
REAL(sync_file_range);
REAL(posix_fadvise);
REAL(posix_fadvise64);
REAL(readahead);

// RTLD_NEXT looks past this library to the next definition of the name. An ordinary lookup could
// find the wrapper itself, which would then call itself without end. A name the C library does not
// have gives null.
#define LOAD(name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

// May run twice: from Ready, if a wrapped call comes early, and then as the constructor. The
// second run reads the same settings again and leaves counts and tracked alone, so nothing counted
// so far is lost.
__attribute__((constructor)) static void Load(void) {
  LOAD(open);
  LOAD(open64);
  LOAD(openat);
  LOAD(openat64);
  LOAD(mkostemp);
  LOAD(mkostemp64);
  LOAD(mkstemp);
  LOAD(read);
  LOAD(pread);
  LOAD(pread64);
  LOAD(write);
  LOAD(pwrite);
  LOAD(pwrite64);
  LOAD(copy_file_range);
  LOAD(fsync);
  LOAD(fdatasync);
  LOAD(syncfs);
  LOAD(close);
  LOAD(unlink);
  LOAD(unlinkat);
  LOAD(rename);
  LOAD(renameat);
  LOAD(renameat2);
  LOAD(linkat);
  LOAD(fchmod);
  LOAD(fchown);
  LOAD(futimens);
  LOAD(fsetxattr);
  LOAD(ftruncate);
  LOAD(ftruncate64);
  LOAD(fallocate);
  LOAD(fallocate64);
  LOAD(fcntl);
  LOAD(fcntl64);
  LOAD(fremovexattr);
  LOAD(dup);
  LOAD(sync_file_range);
  LOAD(posix_fadvise);
  LOAD(posix_fadvise64);
  LOAD(readahead);
  const char* folder = getenv("LORVEX_FAIL_UNDER");
  if (folder) {
    // A longer folder name is cut to fit; the length is measured on the stored text, so Under
    // compares just what was kept.
    snprintf(under, sizeof under, "%s", folder);
    underLength = strlen(under);
  }
  const char* kind = getenv("LORVEX_FAIL_KIND");
  for (int k = 0; kind && k < kKinds; ++k) {
    if (strcmp(kind, kNames[k]) == 0) failKind = k;
  }
  const char* nth = getenv("LORVEX_FAIL_NTH");
  // 0 turns failing off while counting goes on, which gives the number of calls a later run can
  // choose from.
  failNth = nth ? atoi(nth) : 0;
  const char* lasting = getenv("LORVEX_FAIL_LASTING");
  failLasting = lasting && *lasting == '1';
  const char* error = getenv("LORVEX_FAIL_ERROR");
  if (error) failErrno = atoi(error);
  const char* signal = getenv("LORVEX_FAIL_SIGNAL");
  failSignal = signal ? atoi(signal) : 0;
}

// Runs at a normal exit. A program killed by the chosen signal does not get here and leaves no
// counts.
__attribute__((destructor)) static void SaveCounts(void) {
  const char* path = getenv("LORVEX_FAIL_COUNTS");
  if (!path) return;
  char text[512];
  int length = 0;
  for (int k = 0; k < kKinds; ++k) {
    // Ten short names, each with a number of at most 11 characters, take under 200 bytes, so text
    // cannot overflow and length stays the true length.
    length += snprintf(text + length, sizeof text - (size_t)length, "%s %d\n", kNames[k],
                       atomic_load(&counts[k]));
  }
  // The real functions are used directly, so writing the report is neither counted nor failed,
  // even when its file lies under the folder.
  const int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (real_write(fd, text, (size_t)length) < 0) {
  }
  real_close(fd);
}

// A call may come before the constructor has run.
static void Ready(void) {
  if (!real_close) Load();
}

static int Under(const char* path) {
  // Compares text only, without resolving links or relative names. With /tmp/w as the prefix,
  // /tmp/w itself and /tmp/w/a.txt match, and so does /tmp/wide; an empty prefix matches nothing.
  return underLength && path && strncmp(path, under, underLength) == 0;
}
// The range check also turns away negative values such as AT_FDCWD and the -1 of a failed call.
static int Tracked(int fd) { return fd >= 0 && fd < kMaxFd && atomic_load(&tracked[fd]); }
static void Track(int fd, int on) {
  if (fd >= 0 && fd < kMaxFd) atomic_store(&tracked[fd], (unsigned char)on);
}

// Counts a call of a kind; true when it is to fail (errno is set then).
static int Fails(enum Kind kind) {
  // fetch_add gives the old value, so the first call of a kind is number 1. Counting comes before
  // the check of the kind, so one run gives the totals of all kinds. Callers must test that the
  // call is watched first, or foreign calls would shift the numbers.
  const int n = atomic_fetch_add(&counts[kind], 1) + 1;
  if ((int)kind != failKind || failNth <= 0) return 0;
  // With failNth 3, calls 3, 4, 5 and so on fail when lasting, and call 3 alone otherwise.
  if (failLasting ? n >= failNth : n == failNth) {
    // A signal that is handled or ignored lets raise return; the call then fails like any other.
    // errno is set afterwards because a handler may change it.
    if (failSignal) raise(failSignal);
    errno = failErrno;
    return 1;
  }
  return 0;
}

// A relative name under a tracked folder descriptor counts as under.
static int UnderAt(int dirfd, const char* path) {
  // Once /tmp/w is open and marked, openat on that descriptor with "a.txt" counts, and the new
  // descriptor is marked in turn. A relative name with AT_FDCWD does not count, since Tracked
  // refuses the negative number.
  return Under(path) || (path && path[0] != '/' && Tracked(dirfd));
}

// Shared by the four open wrappers: at picks the openat pair and large the 64-bit variants.
static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode, int at, int large) {
  Ready();
  const int watched = at ? UnderAt(dirfd, path) : Under(path);
  // Failing before the real call means that nothing is created or truncated by an open that
  // reports an error.
  if (watched && Fails(kOpen)) return -1;
  int fd;
  if (at) {
    fd = large ? real_openat64(dirfd, path, flags, mode) : real_openat(dirfd, path, flags, mode);
  } else {
    fd = large ? real_open64(path, flags, mode) : real_open(path, flags, mode);
  }
  if (watched && fd >= 0) Track(fd, 1);
  return fd;
}

static mode_t ModeOf(int flags, va_list args) {
  // Callers pass a mode just with O_CREAT or O_TMPFILE. Reading an argument that was not passed is
  // undefined, so 0 is handed on otherwise.
  return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(AT_FDCWD, path, flags, mode, 0, 0);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(AT_FDCWD, path, flags, mode, 0, 1);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode, 1, 0);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon(dirfd, path, flags, mode, 1, 1);
}

// Forms the whole body of a wrapper. The real call fills in the pattern's last characters, so on
// an injected failure the caller's pattern is still untouched.
#define TEMPLATE_OPEN(call)                        \
  Ready();                                         \
  const int watched = Under(pattern);              \
  if (watched && Fails(kOpen)) return -1;          \
  const int fd = call;                             \
  if (watched && fd >= 0) Track(fd, 1);            \
  return fd
int mkostemp(char* pattern, int flags) { TEMPLATE_OPEN(real_mkostemp(pattern, flags)); }
int mkostemp64(char* pattern, int flags) { TEMPLATE_OPEN(real_mkostemp64(pattern, flags)); }
int mkstemp(char* pattern) { TEMPLATE_OPEN(real_mkstemp(pattern)); }

// The call is pasted in as text and runs only at the final return, so a failed call has no effect
// on the file. The failed argument is what the wrapper returns then, as some functions do not use
// -1.
#define ON_FD(fd, kind, failed, call)            \
  Ready();                                         \
  if (Tracked(fd) && Fails(kind)) return failed; \
  return call

ssize_t read(int fd, void* buffer, size_t size) { ON_FD(fd, kRead, -1, real_read(fd, buffer, size)); }
ssize_t pread(int fd, void* buffer, size_t size, off_t at) {
  ON_FD(fd, kRead, -1, real_pread(fd, buffer, size, at));
}
ssize_t pread64(int fd, void* buffer, size_t size, off64_t at) {
  ON_FD(fd, kRead, -1, real_pread64(fd, buffer, size, at));
}
// A write that is to be killed writes its first half before.
#define ON_WRITE(fd, size, call)                                       \
  Ready();                                                             \
  if (Tracked(fd)) {                                                   \
    const int signal = failSignal;                                     \
    failSignal = 0;                                                    \
    const int fails = Fails(kWrite);                                   \
    failSignal = signal;                                               \
    if (fails && signal) {                                             \
      size /= 2;                                                       \
      (void)(call);                                                    \
      raise(signal);                                                   \
    }                                                                  \
    if (fails) return -1;                                              \
  }                                                                    \
  return call

// The size handed to ON_WRITE must be the same variable that the call uses, because the macro
// halves it and then makes the call. A 4096-byte write chosen for a signal puts out 2048 bytes and
// then raises it. failSignal is cleared around Fails so that the signal does not come before those
// bytes.
ssize_t write(int fd, const void* data, size_t size) {
  ON_WRITE(fd, size, real_write(fd, data, size));
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  ON_WRITE(fd, size, real_pwrite(fd, data, size, at));
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  ON_WRITE(fd, size, real_pwrite64(fd, data, size, at));
}
// Watched by its target alone, and numbered together with the plain writes; the source descriptor
// adds nothing to the read count.
ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t size,
                        unsigned flags) {
  ON_WRITE(out, size, real_copy_file_range(in, inAt, out, outAt, size, flags));
}
// The three flush calls share one counter, so the Nth flush may be any of them.
int fsync(int fd) { ON_FD(fd, kFlush, -1, real_fsync(fd)); }
int fdatasync(int fd) { ON_FD(fd, kFlush, -1, real_fdatasync(fd)); }
int syncfs(int fd) { ON_FD(fd, kFlush, -1, real_syncfs(fd)); }
int fchmod(int fd, mode_t mode) { ON_FD(fd, kMeta, -1, real_fchmod(fd, mode)); }
int fchown(int fd, uid_t owner, gid_t group) { ON_FD(fd, kMeta, -1, real_fchown(fd, owner, group)); }
int futimens(int fd, const struct timespec times[2]) { ON_FD(fd, kMeta, -1, real_futimens(fd, times)); }
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  ON_FD(fd, kMeta, -1, real_fsetxattr(fd, name, value, size, flags));
}
// Shares the write counter but uses ON_FD: a chosen signal comes before any space is reserved,
// with no half-done step.
int fallocate(int fd, int mode, off_t at, off_t size) {
  ON_FD(fd, kWrite, -1, real_fallocate(fd, mode, at, size));
}
int fallocate64(int fd, int mode, off64_t at, off64_t size) {
  ON_FD(fd, kWrite, -1, real_fallocate64(fd, mode, at, size));
}
int sync_file_range(int fd, off64_t at, off64_t size, unsigned flags) {
  ON_FD(fd, kHint, -1, real_sync_file_range(fd, at, size, flags));
}
ssize_t readahead(int fd, off64_t at, size_t size) {
  ON_FD(fd, kHint, -1, real_readahead(fd, at, size));
}
// posix_fadvise gives its error as its result, not in errno.
int posix_fadvise(int fd, off_t at, off_t size, int advice) {
  ON_FD(fd, kHint, failErrno, real_posix_fadvise(fd, at, size, advice));
}
int posix_fadvise64(int fd, off64_t at, off64_t size, int advice) {
  ON_FD(fd, kHint, failErrno, real_posix_fadvise64(fd, at, size, advice));
}
int fremovexattr(int fd, const char* name) { ON_FD(fd, kMeta, -1, real_fremovexattr(fd, name)); }
// Belongs to no kind, so it is neither counted nor failed. The copy carries its own mark, and
// closing it counts as a separate close.
int dup(int fd) {
  Ready();
  const int copy = real_dup(fd);
  if (Tracked(fd)) Track(copy, 1);
  return copy;
}

static int FcntlCommon(int fd, int command, unsigned long argument, int large) {
  Ready();
  // Taking a lease counts as meta; giving one up with F_UNLCK passes uncounted.
  if (Tracked(fd) && command == F_SETLEASE && argument != F_UNLCK && Fails(kMeta)) return -1;
  // Falls back to the plain call where the C library has no fcntl64 and the lookup gave null.
  const int result = large && real_fcntl64 ? real_fcntl64(fd, command, argument)
                                           : real_fcntl(fd, command, argument);
  if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && Tracked(fd)) Track(result, 1);
  return result;
}
int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  // The argument may be a number or a pointer, depending on the command. An unsigned long holds
  // either on Linux, so it is passed on without looking at the command.
  const unsigned long argument = va_arg(args, unsigned long);
  va_end(args);
  return FcntlCommon(fd, command, argument, 0);
}
int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  const unsigned long argument = va_arg(args, unsigned long);
  va_end(args);
  return FcntlCommon(fd, command, argument, 1);
}

int ftruncate(int fd, off_t size) { ON_FD(fd, kTruncate, -1, real_ftruncate(fd, size)); }
int ftruncate64(int fd, off64_t size) { ON_FD(fd, kTruncate, -1, real_ftruncate64(fd, size)); }

int close(int fd) {
  Ready();
  if (!Tracked(fd)) return real_close(fd);
  // The mark goes before the real close. Once the number is free, another thread's open may get
  // it, and clearing the mark later would wipe that new file's mark.
  Track(fd, 0);
  const int failed = Fails(kClose);
  const int result = real_close(fd);
  if (failed) {
    // Set again because the real close, run after Fails, may have changed errno.
    errno = failErrno;
    return -1;
  }
  return result;
}

int unlink(const char* path) {
  Ready();
  if (Under(path) && Fails(kDelete)) return -1;
  return real_unlink(path);
}
// Removing a folder with AT_REMOVEDIR counts as a delete too.
int unlinkat(int dirfd, const char* path, int flags) {
  Ready();
  if (UnderAt(dirfd, path) && Fails(kDelete)) return -1;
  return real_unlinkat(dirfd, path, flags);
}
int rename(const char* from, const char* to) {
  Ready();
  // The old name decides: a file moved into the folder from elsewhere is not counted.
  if (Under(from) && Fails(kRename)) return -1;
  return real_rename(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  Ready();
  if (UnderAt(fromDir, from) && Fails(kRename)) return -1;
  return real_renameat(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  Ready();
  if (UnderAt(fromDir, from) && Fails(kRename)) return -1;
  return real_renameat2(fromDir, from, toDir, to, flags);
}

// A nameless temporary file gets its name by a link: counted with the
// renames, which give names too.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  Ready();
  // Unlike the renames, the new name decides here, since a nameless file has no path of its own
  // under the folder.
  if (UnderAt(toDir, to) && Fails(kRename)) return -1;
  return real_linkat(fromDir, from, toDir, to, flags);
}
