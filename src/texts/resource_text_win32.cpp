#include <windows.h>

#include "platform/wtf8.h"
#include "texts/resource_text.h"

namespace lorvex {

std::string LoadResourceText(unsigned id, TextBytes bytes) {
  if (bytes == TextBytes::Utf8) {
    // With no buffer, LoadStringW answers with the table's own text.
    const wchar_t* text = nullptr;
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr) return {};
    return Wtf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text),
                                             static_cast<std::size_t>(length)));
  }
  // A string table entry holds at most 4095 UTF-16 units; in a double-byte
  // code page that is at most twice as many bytes.
  char buffer[8192];
  const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace lorvex
