#include <utility>

#include "files/replace.h"

namespace lorvex::replace {
namespace {

// Each thread's own: a file converted on another thread brings its notices
// back with it, to be told in its turn.
std::vector<Notice>& Pending() {
  thread_local std::vector<Notice> notices;
  return notices;
}

std::chrono::milliseconds gLockTimeout{10000};

}  // namespace

std::vector<Notice> TakeNotices() { return std::exchange(Pending(), {}); }

void AddNotice(Notice notice) { Pending().push_back(std::move(notice)); }

void SetLockTimeout(std::chrono::milliseconds timeout) { gLockTimeout = timeout; }

std::chrono::milliseconds LockTimeout() { return gLockTimeout; }

}  // namespace lorvex::replace
