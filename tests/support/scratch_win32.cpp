/*
 * Makes scratch folders and byte-exact fixtures with the ANSI Win32 calls. Folder paths are kept
 * with a trailing backslash, which the search patterns and the joining of names depend on.
 * Failures in making or reading fixtures are reported through ADD_FAILURE, so the test fails but
 * goes on; removal at the end is silent.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "support/scratch.h"

namespace lorvex::test {
namespace {

// `dir` must end with a backslash, since the pattern and the entry names are appended as they are.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Following these would walk the same folder again or climb to its parent. In a do-while,
      // continue still runs the FindNextFileA below.
      if (name == "." || name == "..") continue;
      const std::string path = dir + name;
      // DeleteFileA refuses a read-only file, so the attribute goes first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link or junction is not entered.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path + "\\");
      } else if (!DeleteFileA(path.c_str())) {
        // Reached for a folder link or junction, which DeleteFileA cannot take; this removes the
        // link and leaves its target alone.
        RemoveDirectoryA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    // An open search would keep the folder in use, so it is closed before the removal below.
    FindClose(search);
  }
  RemoveDirectoryA(dir.c_str());
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  // The count leaves out the terminator. On failure it is 0, and the empty result puts scratch
  // folders in the current directory.
  return std::string(buffer, n);
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(TempFolder()) {}

ScratchDir::ScratchDir(const std::string& parent) {
  std::string base = parent;
  if (!base.empty() && base.back() != '\\') base += '\\';
  // The process id keeps parallel runs apart and the counter keeps folders within one run apart. A
  // name left by an earlier run is passed over by trying the next number.
  static unsigned counter = 0;
  for (;;) {
    std::string candidate =
        base + "lorvex-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate + "\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create scratch folder in " << parent;
      // path_ stays empty, which the destructor checks.
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // With an empty path the pattern would be just "*", and the current directory would be emptied.
  if (!path_.empty()) RemoveTree(path_);
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

char Separator() { return '\\'; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (h == INVALID_HANDLE_VALUE ||
      !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    ADD_FAILURE() << "cannot write fixture " << path << " (" << GetLastError() << ")";
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

std::string ReadBytes(const std::string& path) {
  // Sharing for writing allows a look at a file that another handle still has open for output.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot read " << path << " (" << GetLastError() << ")";
    return {};
  }
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

void MakeDir(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    ADD_FAILURE() << "cannot create folder " << path << " (" << GetLastError() << ")";
  }
}

void SetReadOnly(const std::string& path, bool readOnly) {
  // Sets the whole attribute set, so others such as hidden are dropped either way.
  SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

void MakeOld(const std::string& path) {
  // This right is all SetFileTime needs, and unlike GENERIC_WRITE it is granted on a read-only
  // file too.
  const HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  SYSTEMTIME when{};
  when.wYear = 1975;
  when.wMonth = 1;
  when.wDay = 1;
  FILETIME time;
  if (h == INVALID_HANDLE_VALUE || !SystemTimeToFileTime(&when, &time) ||
      !SetFileTime(h, nullptr, nullptr, &time)) {
    ADD_FAILURE() << "cannot date " << path;
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Wine shows the Linux root as drive Z: by default, so /home/x becomes Z:\home\x.
std::string FromHostPath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace lorvex::test
