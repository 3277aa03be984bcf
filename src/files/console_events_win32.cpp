#include "files/console_events_win32.h"

#include <algorithm>
#include <vector>

#include "files/win32_handles.h"

namespace lorvex::replace {
namespace {

struct TempRegistry {
  TempRegistry() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<HANDLE> temps;
};

// Never destroyed: the console handler may run while the program ends.
TempRegistry& Temps() {
  static TempRegistry* registry = new TempRegistry;
  return *registry;
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  // The lock stays taken: the program must not put a file in place now.
  EnterCriticalSection(&Temps().lock);
  // Marked on the handle, a temporary file goes when the process closes it on
  // the way out; by its name it could not, for it is held without sharing
  // its deletion.
  for (const HANDLE temp : Temps().temps) DeleteOpened(temp);
  Temps().temps.clear();
  return FALSE;  // and the default handler ends the process
}

}  // namespace

TempLock::TempLock() noexcept { EnterCriticalSection(&Temps().lock); }
TempLock::~TempLock() { LeaveCriticalSection(&Temps().lock); }

void ForgetTemp(HANDLE temp) {
  auto& temps = Temps().temps;
  temps.erase(std::remove(temps.begin(), temps.end(), temp), temps.end());
}

void RegisterTemp(HANDLE temp) {
  TempLock lock;
  Temps().temps.push_back(temp);
}

void UnregisterTemp(HANDLE temp) {
  TempLock lock;
  ForgetTemp(temp);
}

void RemoveTemporaryFilesOnSignals() {
  Temps();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace lorvex::replace
