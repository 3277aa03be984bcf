// Loaded into lorvex-convert with LD_PRELOAD: plays the other user who swaps
// an entry of the tree at the worst moment. Just before the program first
// opens a name equal to LORVEX_SWAP_NAME relative to a folder, a child
// process running as LORVEX_SWAP_UID renames LORVEX_SWAP_FROM over
// LORVEX_SWAP_TO (a folder there is first moved to LORVEX_SWAP_TO.away),
// so the program finds there what the other user put there
// after the folder was listed. Linux only.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static int (*real_openat)(int, const char*, int, ...);
static int swapped;

static void SwapNow(void) {
  const char* from = getenv("LORVEX_SWAP_FROM");
  const char* to = getenv("LORVEX_SWAP_TO");
  const char* uid = getenv("LORVEX_SWAP_UID");
  if (!from || !to) return;
  const pid_t pid = fork();
  if (pid == 0) {
    if (uid && *uid) {
      const unsigned id = (unsigned)strtoul(uid, NULL, 10);
      if (setgid(id) != 0 || setuid(id) != 0) _exit(3);
    }
    if (rename(from, to) == 0) _exit(0);
    // A folder is moved aside first, to TO.away.
    char aside[4096];
    snprintf(aside, sizeof aside, "%s.away", to);
    if (rename(to, aside) == 0 && rename(from, to) == 0) _exit(0);
    perror("swap_on_open: rename");
    _exit(4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "swap_on_open: the swap failed (%d)\n", status);
  }
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int openat(int dir, const char* path, int flags, ...) {
  if (!real_openat) real_openat = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  const char* name = getenv("LORVEX_SWAP_NAME");
  if (!swapped && name && dir != AT_FDCWD && strcmp(path, name) == 0) {
    swapped = 1;
    SwapNow();
  }
  return real_openat(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return openat(dir, path, flags, mode);
}
