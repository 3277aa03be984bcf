// Linked into a test build of lorvex-convert for Windows: before main, the
// program's own imports of the file calls are pointed here, so that the Nth
// call of one kind among those that touch files under one folder fails, the
// way a failing disk or a full one would, and the calls of each kind are
// counted. Windows has no LD_PRELOAD; the import table is the same seam.
//
//   LORVEX_FAIL_UNDER   the folder (a path prefix); calls elsewhere pass,
//                       and a name opened inside an open folder is where
//                       the folder is
//   LORVEX_FAIL_KIND    open, read, write, flush, close, delete, rename,
//                       replace, meta (times, attributes) or truncate
//   LORVEX_FAIL_NTH     which call of that kind fails, from 1
//   LORVEX_FAIL_LASTING 1: that call and every later one of its kind fail
//   LORVEX_FAIL_ERROR   the error code the failed call leaves
//   LORVEX_FAIL_COUNTS  a file that gets the count of each kind at exit
//
// And a race, made certain: just before the program first opens the entry
// LORVEX_SWAP_NAME inside its folder, the entry is moved aside (to NAME.aside)
// and a link to LORVEX_SWAP_TARGET (a file or a folder) takes its name, as
// another user could do between the folder's listing and that open.
//
// A failed close has closed the handle all the same: the caller cannot try
// again, as on a real system.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "support/links.h"

namespace {

enum Kind {
  kOpen,
  kRead,
  kWrite,
  kFlush,
  kClose,
  kDelete,
  kRename,
  kReplace,
  kMeta,
  kTruncate,
  kKinds
};
const char* const kNames[kKinds] = {"open",   "read",   "write",   "flush", "close",
                                    "delete", "rename", "replace", "meta",  "truncate"};

struct State {
  std::string under;  // upper case, without a \\?\ prefix
  int failKind = -1;
  long failNth = 0;
  bool lasting = false;
  DWORD error = ERROR_IO_DEVICE;
  std::string countsPath;
  long counts[kKinds] = {};
  std::set<HANDLE> tracked;  // handles of files under the folder
  std::wstring swapName;
  std::string swapTarget;
  bool swapped = false;
  CRITICAL_SECTION lock;
};

State& S() {
  static State state;
  return state;
}

class Locked {
 public:
  Locked() { EnterCriticalSection(&S().lock); }
  ~Locked() { LeaveCriticalSection(&S().lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

std::string Normalised(std::string path) {
  if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

bool Under(const char* path) {
  return path && !S().under.empty() && Normalised(path).rfind(S().under, 0) == 0;
}

bool Under(const wchar_t* path) {
  if (!path) return false;
  char narrow[4096];
  const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
  return n > 0 && Under(narrow);
}

bool Tracked(HANDLE h) {
  Locked locked;
  return S().tracked.count(h) != 0;
}

// Counts the call; true when it is the one to fail, with the error set.
bool Fails(Kind kind) {
  long n;
  {
    Locked locked;
    n = ++S().counts[kind];
  }
  if (kind != S().failKind) return false;
  if (S().lasting ? n < S().failNth : n != S().failNth) return false;
  SetLastError(S().error);
  return true;
}

#define REAL(name) decltype(&name) real_##name = nullptr
REAL(CreateFileA);
REAL(CreateFileW);
REAL(ReadFile);
REAL(WriteFile);
REAL(FlushFileBuffers);
REAL(CloseHandle);
REAL(DeleteFileA);
REAL(DeleteFileW);
REAL(MoveFileExA);
REAL(MoveFileExW);
REAL(ReplaceFileA);
REAL(ReplaceFileW);
REAL(SetFileTime);
REAL(SetFileAttributesA);
REAL(SetFileAttributesW);
REAL(SetEndOfFile);
REAL(SetFileInformationByHandle);
REAL(NtCreateFile);
REAL(NtSetInformationFile);

// The status that the program's NtStatus-to-error conversion turns into the
// error asked for.
NTSTATUS StatusOf(DWORD error) {
  switch (error) {
    case ERROR_TOO_MANY_OPEN_FILES:
      return static_cast<NTSTATUS>(0xC000011F);
    case ERROR_SHARING_VIOLATION:
      return static_cast<NTSTATUS>(0xC0000043);
    case ERROR_ACCESS_DENIED:
      return static_cast<NTSTATUS>(0xC0000022);
    case ERROR_DISK_FULL:
      return static_cast<NTSTATUS>(0xC000007F);
    case ERROR_INVALID_HANDLE:
      return static_cast<NTSTATUS>(0xC0000008);
    default:
      return static_cast<NTSTATUS>(0xC0000001);
  }
}

template <class Char, class Real>
HANDLE OpenFile(Real real, const Char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                DWORD disposition, DWORD flags, HANDLE model) {
  if (!Under(path)) return real(path, access, share, sa, disposition, flags, model);
  if (Fails(kOpen)) return INVALID_HANDLE_VALUE;
  const HANDLE h = real(path, access, share, sa, disposition, flags, model);
  if (h != INVALID_HANDLE_VALUE) {
    Locked locked;
    S().tracked.insert(h);
  }
  return h;
}

HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE model) {
  return OpenFile(real_CreateFileA, path, access, share, sa, disposition, flags, model);
}

HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE model) {
  return OpenFile(real_CreateFileW, path, access, share, sa, disposition, flags, model);
}

BOOL WINAPI HookReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED o) {
  if (Tracked(h) && Fails(kRead)) {
    if (got) *got = 0;
    return FALSE;
  }
  return real_ReadFile(h, buffer, size, got, o);
}

BOOL WINAPI HookWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED o) {
  if (Tracked(h) && Fails(kWrite)) {
    if (put) *put = 0;
    return FALSE;
  }
  return real_WriteFile(h, data, size, put, o);
}

BOOL WINAPI HookFlushFileBuffers(HANDLE h) {
  if (Tracked(h) && Fails(kFlush)) return FALSE;
  return real_FlushFileBuffers(h);
}

BOOL WINAPI HookCloseHandle(HANDLE h) {
  bool tracked;
  {
    Locked locked;
    tracked = S().tracked.erase(h) != 0;
  }
  const BOOL closed = real_CloseHandle(h);
  if (tracked && Fails(kClose)) return FALSE;
  return closed;
}

std::string Narrowed(const std::wstring& wide) {
  char narrow[4096];
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  return n > 0 ? narrow : "";
}

void SwapBeforeOpen(HANDLE folder, const std::wstring& name) {
  if (S().swapped || S().swapName.empty() || name != S().swapName) return;
  S().swapped = true;
  wchar_t buffer[32768];
  const DWORD n = GetFinalPathNameByHandleW(folder, buffer, 32768, 0);
  if (n == 0 || n >= 32768) return;
  std::wstring path(buffer, n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  path += L"\\" + name;
  real_MoveFileExW(path.c_str(), (path + L".aside").c_str(), 0);
  const DWORD target = GetFileAttributesA(S().swapTarget.c_str());
  const bool made = target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY)
                        ? lorvex::test::MakeFolderLink(Narrowed(path), S().swapTarget)
                        : lorvex::test::MakeFileLink(Narrowed(path), S().swapTarget);
  if (!made) std::fprintf(stderr, "the swap could not make its link\n");
}

// A name inside an open folder is under the folder when the folder is.
NTSTATUS NTAPI HookNtCreateFile(PHANDLE h, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                PIO_STATUS_BLOCK io, PLARGE_INTEGER size, ULONG fileAttributes,
                                ULONG share, ULONG disposition, ULONG options, PVOID ea,
                                ULONG eaSize) {
  bool under = false;
  if (attributes && attributes->ObjectName) {
    std::wstring name(attributes->ObjectName->Buffer,
                      attributes->ObjectName->Length / sizeof(wchar_t));
    if (attributes->RootDirectory) {
      SwapBeforeOpen(attributes->RootDirectory, name);
      wchar_t folder[32768];
      const DWORD n = GetFinalPathNameByHandleW(attributes->RootDirectory, folder, 32768, 0);
      under = Tracked(attributes->RootDirectory) ||
              (n > 0 && n < 32768 && Under((std::wstring(folder, n) + L"\\" + name).c_str()));
    } else {
      if (name.rfind(L"\\??\\", 0) == 0) name.erase(0, 4);
      under = Under(name.c_str());
    }
  }
  if (under && Fails(kOpen)) return StatusOf(S().error);
  const NTSTATUS status = real_NtCreateFile(h, access, attributes, io, size, fileAttributes, share,
                                            disposition, options, ea, eaSize);
  if (under && status >= 0) {
    Locked locked;
    S().tracked.insert(*h);
  }
  return status;
}

// Renames, deletions and times through a handle.
Kind KindOfInformation(int kind) {
  if (kind == FileRenameInformation) return kRename;
  if (kind == FileDispositionInformation) return kDelete;
  if (kind == FileBasicInformation) return kMeta;
  return kKinds;
}

NTSTATUS NTAPI HookNtSetInformationFile(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size,
                                        FILE_INFORMATION_CLASS kind) {
  const Kind fails = KindOfInformation(kind);
  if (fails != kKinds && Tracked(h) && Fails(fails)) return StatusOf(S().error);
  return real_NtSetInformationFile(h, io, info, size, kind);
}

BOOL WINAPI HookSetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                           DWORD size) {
  const Kind fails = kind == FileRenameInfo        ? kRename
                     : kind == FileDispositionInfo ? kDelete
                     : kind == FileBasicInfo       ? kMeta
                                                   : kKinds;
  if (fails != kKinds && Tracked(h) && Fails(fails)) return FALSE;
  return real_SetFileInformationByHandle(h, kind, info, size);
}

BOOL WINAPI HookDeleteFileA(LPCSTR path) {
  if (Under(path) && Fails(kDelete)) return FALSE;
  return real_DeleteFileA(path);
}

BOOL WINAPI HookDeleteFileW(LPCWSTR path) {
  if (Under(path) && Fails(kDelete)) return FALSE;
  return real_DeleteFileW(path);
}

BOOL WINAPI HookMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if ((Under(from) || Under(to)) && Fails(kRename)) return FALSE;
  return real_MoveFileExA(from, to, flags);
}

BOOL WINAPI HookMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if ((Under(from) || Under(to)) && Fails(kRename)) return FALSE;
  return real_MoveFileExW(from, to, flags);
}

BOOL WINAPI HookReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags,
                             LPVOID exclude, LPVOID reserved) {
  if (Under(replaced) && Fails(kReplace)) return FALSE;
  return real_ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI HookReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                             LPVOID exclude, LPVOID reserved) {
  if (Under(replaced) && Fails(kReplace)) return FALSE;
  return real_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI HookSetFileTime(HANDLE h, const FILETIME* created, const FILETIME* accessed,
                            const FILETIME* written) {
  if (Tracked(h) && Fails(kMeta)) return FALSE;
  return real_SetFileTime(h, created, accessed, written);
}

BOOL WINAPI HookSetFileAttributesA(LPCSTR path, DWORD attributes) {
  if (Under(path) && Fails(kMeta)) return FALSE;
  return real_SetFileAttributesA(path, attributes);
}

BOOL WINAPI HookSetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (Under(path) && Fails(kMeta)) return FALSE;
  return real_SetFileAttributesW(path, attributes);
}

BOOL WINAPI HookSetEndOfFile(HANDLE h) {
  if (Tracked(h) && Fails(kTruncate)) return FALSE;
  return real_SetEndOfFile(h);
}

// Points the program's import of `name`, whichever module it names, at
// `hook`, and keeps what it pointed at in `real`.
template <class Function>
void Redirect(const char* name, Function hook, Function& real) {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    // The names stay in the first list; the second holds the addresses.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      real = reinterpret_cast<Function>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
  // A call the program does not import needs no hook, only a real function
  // for the hooks that share its kind.
  for (const char* system : {"kernel32.dll", "ntdll.dll"}) {
    if (!real)
      real = reinterpret_cast<Function>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(system), name)));
  }
}

void WriteCounts() {
  if (S().countsPath.empty()) return;
  if (FILE* out = std::fopen(S().countsPath.c_str(), "w")) {
    for (int k = 0; k < kKinds; ++k) std::fprintf(out, "%s %ld\n", kNames[k], S().counts[k]);
    std::fclose(out);
  }
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct Install {
  Install() {
    State& s = S();
    InitializeCriticalSection(&s.lock);
    s.under = Normalised(Environment("LORVEX_FAIL_UNDER"));
    const std::string kind = Environment("LORVEX_FAIL_KIND");
    for (int k = 0; k < kKinds; ++k) {
      if (kind == kNames[k]) s.failKind = k;
    }
    s.failNth = std::atol(Environment("LORVEX_FAIL_NTH").c_str());
    s.lasting = Environment("LORVEX_FAIL_LASTING") == "1";
    if (const long error = std::atol(Environment("LORVEX_FAIL_ERROR").c_str())) {
      s.error = static_cast<DWORD>(error);
    }
    s.countsPath = Environment("LORVEX_FAIL_COUNTS");
    const std::string swap = Environment("LORVEX_SWAP_NAME");
    s.swapName.assign(swap.begin(), swap.end());
    s.swapTarget = Environment("LORVEX_SWAP_TARGET");
    std::atexit(WriteCounts);
#define HOOK(name) Redirect(#name, &Hook##name, real_##name)
    HOOK(CreateFileA);
    HOOK(CreateFileW);
    HOOK(ReadFile);
    HOOK(WriteFile);
    HOOK(FlushFileBuffers);
    HOOK(CloseHandle);
    HOOK(DeleteFileA);
    HOOK(DeleteFileW);
    HOOK(MoveFileExA);
    HOOK(MoveFileExW);
    HOOK(ReplaceFileA);
    HOOK(ReplaceFileW);
    HOOK(SetFileTime);
    HOOK(SetFileAttributesA);
    HOOK(SetFileAttributesW);
    HOOK(SetEndOfFile);
    HOOK(SetFileInformationByHandle);
    HOOK(NtCreateFile);
    HOOK(NtSetInformationFile);
#undef HOOK
  }
} install;

}  // namespace
