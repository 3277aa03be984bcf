// Names between UTF-16 and bytes, for the command line on Windows. Windows
// allows any sequence of 16-bit units in a name, lone surrogates included,
// so the bytes are WTF-8: UTF-8 that also writes a lone surrogate the way
// UTF-8 would write its number. Every name the system gives comes back
// through here unchanged, and a name that is valid UTF-16 is plain UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvex {

std::string Wtf8FromUtf16(std::u16string_view units);

// Nothing when `bytes` is not WTF-8 (a broken sequence, an overlong form, a
// surrogate pair written as two, a number beyond U+10FFFF).
std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes);

// One code point of WTF-8 at `at`: its number and length, or length 0 when
// the bytes there are not WTF-8.
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};
CodePoint Wtf8CodePointAt(std::string_view bytes, std::size_t at) noexcept;

}  // namespace lorvex
