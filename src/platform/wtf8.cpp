/*
 * Converts both ways between UTF-16 units and WTF-8 bytes without losing lone surrogates.
 * Wtf8FromUtf16 joins each true pair into one code point before Append encodes it, so a surrogate
 * that reaches Append is a lone one. Utf16FromWtf8 walks the bytes with Wtf8CodePointAt, which
 * checks one sequence at a time, and adds the one check that needs a neighbour.
 */
#include "platform/wtf8.h"

namespace lorvex {
namespace {

constexpr bool IsHighSurrogate(std::uint32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(std::uint32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// Surrogate numbers are not refused: 0xD800 takes the three-byte branch and becomes ED A0 80.
void Append(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string Wtf8FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    if (IsHighSurrogate(code) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // The high unit gives the upper ten bits and the low unit the lower ten: D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    Append(out, code);
  }
  return out;
}

// `at` must be less than bytes.size(), as the first byte is read without a check.
CodePoint Wtf8CodePointAt(std::string_view bytes, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return {first, 1};
  std::size_t length;
  std::uint32_t min;
  // C0 and C1 could only begin overlong forms, and bytes above F4 only numbers beyond U+10FFFF, so
  // none of them starts a sequence.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return {};
  }
  if (at + length > bytes.size()) return {};
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  std::uint32_t code = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Catches the overlong forms that the lead byte does not reveal: E0 80 80 decodes to 0, below
  // 0x800.
  if (code < min || code > 0x10FFFF) return {};
  return {code, length};
}

std::optional<std::u16string> Utf16FromWtf8(std::string_view bytes) {
  std::u16string out;
  // No sequence gives more units than it has bytes, so the string does not have to grow.
  out.reserve(bytes.size());
  bool afterHigh = false;  // the last unit written is a lone high surrogate
  for (std::size_t at = 0; at < bytes.size();) {
    const CodePoint point = Wtf8CodePointAt(bytes, at);
    if (point.length == 0) return std::nullopt;
    // A pair written as two surrogates is not WTF-8: it would read back as
    // the one character and never give these bytes again.
    if (afterHigh && IsLowSurrogate(point.value)) return std::nullopt;
    if (point.value >= 0x10000) {
      const std::uint32_t v = point.value - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      afterHigh = false;
    } else {
      out += static_cast<char16_t>(point.value);
      afterHigh = IsHighSurrogate(point.value);
    }
    at += point.length;
  }
  return out;
}

}  // namespace lorvex
