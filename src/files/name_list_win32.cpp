/*
 * A list is opened through CreateFileW, so its path can hold any Unicode name, and the handle is
 * then wrapped in a descriptor and a stdio stream. Each name read from it is kept if it decodes as
 * it stands, else converted from the ANSI code page.
 */
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include "files/name_list.h"
#include "files/win32_handles.h"
#include "platform/wtf8.h"

namespace lorvex::replace {

std::FILE* OpenNameList(const std::string& path, int& error) {
  Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    error = LastError();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  file.Release();  // the descriptor owns it now
  std::FILE* stream = _fdopen(fd, "rb");
  if (!stream) {
    // Closes the underlying handle too, which the descriptor took over.
    _close(fd);
    error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  error = 0;
  return stream;
}

int NameListReadError() { return static_cast<int>(_doserrno); }

std::string NameFromList(const std::string& bytes) {
  if (Utf16FromWtf8(bytes)) return bytes;
  const int size = static_cast<int>(bytes.size());
  // This call only measures; a result of 0 hands the bytes back unconverted.
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return bytes;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
  return Narrow(wide);
}

}  // namespace lorvex::replace
