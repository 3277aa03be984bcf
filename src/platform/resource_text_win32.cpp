#include <windows.h>

#include "platform/resource_text.h"

namespace lorvex {

std::string LoadResourceText(unsigned id) {
  // A string table entry holds at most 4095 UTF-16 units; in a double-byte
  // code page that is at most twice as many bytes.
  char buffer[8192];
  const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace lorvex
