/*
 * Asks Windows about the process's console, waits for a key on it, and converts text to the ANSI
 * code page one character at a time, escaping what does not fit.
 */
#include <windows.h>

#include <cstdio>

#include "platform/wtf8.h"
#include "streams/console.h"

namespace lorvex::replace {

bool ConsoleIsOwn() {
  DWORD processes[2];
  // The call returns the number of attached processes even when the buffer is too small, and 0 on
  // failure, so only 1 means sole use.
  return GetConsoleProcessList(processes, 2) == 1;
}

bool StandardInputIsConsole() {
  DWORD mode = 0;
  // The call fails for a file or a pipe.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void WaitForKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed while the program worked do not close the window unread.
  FlushConsoleInputBuffer(in);
  INPUT_RECORD record;
  DWORD read = 0;
  // A failed read also ends the wait. Key releases and mouse events are passed over.
  while (ReadConsoleInputW(in, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

std::string AnsiCodePageText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '\n') out += '\r';
      out += c;
      ++at;
      continue;
    }
    const CodePoint point = Wtf8CodePointAt(text, at);
    if (point.length == 0) {  // not WTF-8: shown as the byte it is
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      out += escaped;
      ++at;
      continue;
    }
    const std::u16string units = *Utf16FromWtf8(text.substr(at, point.length));
    at += point.length;
    char bytes[8];
    BOOL usedDefault = FALSE;
    // The flag stops Windows from putting in a look-alike. On code page 1252, U+00E9 becomes the
    // byte E9, while U+4E2D sets usedDefault and comes out as "<U+4E2D>".
    const int n = WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(units.data()),
        static_cast<int>(units.size()), bytes, sizeof bytes, nullptr, &usedDefault);
    if (n > 0 && !usedDefault) {
      out.append(bytes, static_cast<std::size_t>(n));
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "<U+%04X>", static_cast<unsigned>(point.value));
      out += escaped;
    }
  }
  return out;
}

}  // namespace lorvex::replace
