#include "platform/console_events_win32.h"

#include <algorithm>
#include <vector>

#include "platform/win32_handles.h"

namespace lorvex::replace {
namespace {

struct TempRegistry {
  TempRegistry() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<std::string> paths;
};

// Never destroyed: the console handler may run while the program ends.
TempRegistry& Temps() {
  static TempRegistry* registry = new TempRegistry;
  return *registry;
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  // The lock stays taken: the program must not put a file in place now.
  EnterCriticalSection(&Temps().lock);
  // Opened with FILE_SHARE_DELETE, a temporary file goes when the process
  // closes its handle on the way out.
  for (const std::string& path : Temps().paths) DeleteFileW(Wide(path).c_str());
  Temps().paths.clear();
  return FALSE;  // and the default handler ends the process
}

}  // namespace

TempLock::TempLock() noexcept { EnterCriticalSection(&Temps().lock); }
TempLock::~TempLock() { LeaveCriticalSection(&Temps().lock); }

void ForgetTemp(const std::string& path) {
  auto& paths = Temps().paths;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void RegisterTemp(const std::string& path) {
  TempLock lock;
  Temps().paths.push_back(path);
}

void UnregisterTemp(const std::string& path) {
  TempLock lock;
  ForgetTemp(path);
}

void RemoveTemporaryFilesOnSignals() {
  Temps();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace lorvex::replace
