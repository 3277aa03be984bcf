/*
 * Makes links and junctions for tests and takes them away again, by one of two routes chosen on
 * each call. On Windows the Win32 calls do the work, and a junction is built by hand as reparse
 * data on an empty folder. Under Wine the paths are turned into Linux ones and /bin/ln or /bin/rm
 * is run, its success judged by whether the folder then lists the link. Links notes names as it
 * makes them and removes them in reverse order when destroyed.
 */
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

#include "support/links.h"

namespace lorvex::test {
namespace {

// One wide character per byte is room enough, and the string then shrinks to the count converted.
// An empty path makes the call return 0 and gives an empty string.
std::wstring WideOf(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                    wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return wide;
}

// The Linux path of a Windows one, from Wine.
std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because only Wine's kernel32 exports it; a null result means there is no
  // Linux path to give.
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* unix = toUnix(WideOf(path).c_str());
  if (!unix) return {};
  std::string result = unix;
  // Wine allocates the name on the process heap, so it goes back there once copied.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

// Runs a Linux program, which Wine starts as it is, and waits until `done`
// holds (Wine knows no exit code of such a program), for 5 s at most.
template <class Done>
bool RunLinux(const std::string& program, const std::string& arguments, Done done) {
  std::string line = program + " " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Up to 50 sleeps of 100 ms, 5 s in all, come on top of the wait above, which may itself last 5
  // s.
  for (int i = 0; i < 50 && !done(); ++i) Sleep(100);
  return done();
}

// Whether the folder lists `path`: a link that leads nowhere too.
bool Exists(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool LinuxLink(const std::string& link, const std::string& target) {
  // The link's own folder exists; the link itself does not yet, so its
  // Linux path is its folder's and its name.
  const std::size_t cut = link.find_last_of('\\');
  const std::string folder = UnixPath(link.substr(0, cut + 1));
  const std::string unixTarget = UnixPath(target);
  if (folder.empty() || unixTarget.empty()) return false;
  std::string unixLink = folder;
  if (unixLink.back() != '/') unixLink += '/';
  unixLink += link.substr(cut + 1);
  // Success means only that the name is listed afterwards, so it must be free beforehand.
  return RunLinux("/bin/ln", "-s -- " + Quoted(unixTarget) + " " + Quoted(unixLink),
                  [&] { return Exists(link); });
}

}  // namespace

// ntdll is loaded in every Windows process, and only Wine's own exports this function.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The flag lets an ordinary user make links where Developer Mode is on; without that or the
// privilege the call fails.
bool MakeFileLink(const std::string& link, const std::string& target) {
  if (UnderWine()) return LinuxLink(link, target);
  return CreateSymbolicLinkA(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
  if (UnderWine()) return LinuxLink(link, target);
  // Windows keeps file links and folder links apart, so the folder flag must match the target.
  return CreateSymbolicLinkA(
             link.c_str(), target.c_str(),
             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool MakeJunction(const std::string& link, const std::string& target) {
  if (UnderWine()) return LinuxLink(link, target);
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  // Backup semantics are needed to open a folder at all, and the reparse flag opens the folder
  // itself rather than what it leads to.
  const HANDLE folder =
      CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // A mount point's reparse data: the target as an NT path, then as shown.
  const std::wstring substitute = L"\\??\\" + WideOf(target);
  const std::wstring print = WideOf(target);
  struct MountPoint {
    DWORD tag;
    WORD length;
    WORD reserved;
    WORD substituteOffset, substituteLength, printOffset, printLength;
    WCHAR paths[1];
  };
  // Zero-filled, so both paths are already followed by their terminators.
  std::string buffer(sizeof(MountPoint) + (substitute.size() + print.size() + 2) * 2, '\0');
  auto* data = reinterpret_cast<MountPoint*>(buffer.data());
  data->tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Lengths and offsets count bytes, lengths without the terminator. For target C:\t the
  // substitute is 8 characters, so 16 bytes, and the print name starts at 18 with 8 bytes.
  data->substituteLength = static_cast<WORD>(substitute.size() * 2);
  data->printOffset = static_cast<WORD>(data->substituteLength + 2);
  data->printLength = static_cast<WORD>(print.size() * 2);
  std::memcpy(data->paths, substitute.data(), data->substituteLength);
  std::memcpy(reinterpret_cast<char*>(data->paths) + data->printOffset, print.data(),
              data->printLength);
  // Counts what follows the 8-byte header: four WORDs, then both paths with terminators. For C:\t
  // that is 8 + 18 + 8 + 2 = 36, and 44 bytes are sent.
  data->length = static_cast<WORD>(8 + data->printOffset + data->printLength + 2);
  DWORD returned = 0;
  const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    8 + data->length, nullptr, 0, &returned, nullptr);
  // The handle shares nothing, so it must be closed before the folder can be removed.
  CloseHandle(folder);
  if (!made) RemoveDirectoryA(link.c_str());
  return made != 0;
}

void RemoveLink(const std::string& link) {
  if (UnderWine()) {
    // Wine would follow the link to what it leads to.
    const std::size_t cut = link.find_last_of('\\');
    const std::string folder = UnixPath(link.substr(0, cut + 1));
    if (folder.empty()) return;
    std::string unixLink = folder;
    if (unixLink.back() != '/') unixLink += '/';
    RunLinux("/bin/rm", "-f -- " + Quoted(unixLink + link.substr(cut + 1)),
             [&] { return !Exists(link); });
    return;
  }
  // A folder link or junction goes with the first call; a file link makes it fail and goes with
  // the second.
  if (!RemoveDirectoryA(link.c_str())) DeleteFileA(link.c_str());
}

// Last made goes first, so a link whose path runs through an earlier one can still be reached.
Links::~Links() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveLink(*it);
}

bool Links::File(const std::string& link, const std::string& target) {
  // Noted before the attempt, so even a link reported as failed is cleaned up. The name must
  // therefore not belong to anything the test wants to keep.
  made_.push_back(link);
  return MakeFileLink(link, target);
}

bool Links::Folder(const std::string& link, const std::string& target) {
  made_.push_back(link);
  return MakeFolderLink(link, target);
}

bool Links::Junction(const std::string& link, const std::string& target) {
  made_.push_back(link);
  return MakeJunction(link, target);
}

}  // namespace lorvex::test
