// The only character-set knowledge Lorvex has: which byte values open a
// two-byte character in the ANSI code page. Every rule that depends on it
// lives here, so the path walk, the title rule and the line-break rewrite
// agree byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lorvex {

// What the operating system tells about its ANSI code page: whether double-
// byte characters are enabled at all, and up to six (first, last) ranges of
// lead bytes, as the twelve bytes of the code page information hold them.
struct CodePageInfo {
  bool doubleByteSystem = false;
  std::array<std::uint8_t, 12> leadByteRanges{};
};

class LeadByteSet {
 public:
  constexpr LeadByteSet() noexcept = default;

  constexpr void AddRange(std::uint8_t first, std::uint8_t last) noexcept {
    for (unsigned b = first; b <= last; ++b) bits_[b / 64] |= std::uint64_t{1} << (b % 64);
  }
  constexpr bool Contains(std::uint8_t b) const noexcept {
    return (bits_[b / 64] >> (b % 64)) & 1u;
  }
  constexpr bool operator==(const LeadByteSet&) const noexcept = default;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// The ranges are taken in order; a pair of two zero bytes ends the list, and a
// pair whose last byte is below its first adds nothing.
constexpr LeadByteSet LeadBytesFrom(const CodePageInfo& info) noexcept {
  LeadByteSet set;
  if (!info.doubleByteSystem) return set;
  for (std::size_t i = 0; i + 1 < info.leadByteRanges.size(); i += 2) {
    const std::uint8_t first = info.leadByteRanges[i];
    const std::uint8_t last = info.leadByteRanges[i + 1];
    if (first == 0 && last == 0) break;
    if (last >= first) set.AddRange(first, last);
  }
  return set;
}

enum class ByteKind { Single, Lead, Trail };

// Index counts from 1. A byte is a trail byte when an odd run of lead bytes
// stands right before it; a zero byte is never part of a character.
constexpr ByteKind ByteKindAt(bool doubleByteSystem, const LeadByteSet& leads,
                              std::string_view text, std::size_t index) noexcept {
  if (!doubleByteSystem || index == 0 || index > text.size()) return ByteKind::Single;
  const auto byte = static_cast<std::uint8_t>(text[index - 1]);
  if (byte == 0) return ByteKind::Single;
  std::size_t run = 0;
  for (std::size_t i = index - 1; i > 0 && leads.Contains(static_cast<std::uint8_t>(text[i - 1]));
       --i) {
    ++run;
  }
  if (run % 2 == 1) return ByteKind::Trail;
  return leads.Contains(byte) ? ByteKind::Lead : ByteKind::Single;
}

// The 1-based index of the last byte of `text` that is one of `wanted` and is
// not the second half of a two-byte character; 0 when there is none.
constexpr std::size_t LastSingleByteOf(bool doubleByteSystem, const LeadByteSet& leads,
                                       std::string_view text, std::string_view wanted) noexcept {
  for (std::size_t index = text.size(); index > 0; --index) {
    if (wanted.find(text[index - 1]) != std::string_view::npos &&
        ByteKindAt(doubleByteSystem, leads, text, index) != ByteKind::Trail) {
      return index;
    }
  }
  return 0;
}

// Code page 932 (Shift-JIS) as Windows reports it.
inline constexpr CodePageInfo kShiftJisCodePage{true, {0x81, 0x9F, 0xE0, 0xFC}};

// Shift-JIS as code page 932 defines it: a lead byte and a trail byte make a
// two-byte character; a single byte is ASCII or a half-width katakana. No
// trail byte is a CR or an LF.
constexpr bool IsShiftJisLead(std::uint8_t b) noexcept {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsShiftJisTrail(std::uint8_t b) noexcept {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool IsShiftJisSingle(std::uint8_t b) noexcept {
  return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
}

// Whether a text fed in pieces is valid Shift-JIS, and whether it holds a
// two-byte character. Once invalid it stays invalid and stops looking.
class ShiftJisCheck {
 public:
  constexpr void Feed(const unsigned char* p, std::size_t n) noexcept {
    std::size_t i = 0;
    if (valid_ && awaitingTrail_ && n > 0) {
      awaitingTrail_ = false;
      if (!IsShiftJisTrail(p[0])) {
        valid_ = false;
        return;
      }
      twoByte_ = true;
      i = 1;
    }
    while (valid_ && i < n) {
      const unsigned char b = p[i];
      if (b < 0x80) {
        i = SkipAscii(p, i + 1, n);
      } else if (IsShiftJisLead(b)) {
        if (i + 1 == n) {
          awaitingTrail_ = true;
          return;
        }
        if (!IsShiftJisTrail(p[i + 1])) valid_ = false;
        twoByte_ = true;
        i += 2;
      } else if (IsShiftJisSingle(b)) {
        ++i;
      } else {
        valid_ = false;
      }
    }
  }
  // After the last piece: a lead byte cut off by the end is invalid.
  constexpr void Finish() noexcept {
    if (awaitingTrail_) valid_ = false;
    awaitingTrail_ = false;
  }
  constexpr bool Valid() const noexcept { return valid_; }
  // Valid, with at least one two-byte character: text that reads as Japanese.
  constexpr bool IsShiftJisText() const noexcept { return valid_ && twoByte_; }

 private:
  // Most text is ASCII: steps over it eight bytes at a time.
  static constexpr std::size_t SkipAscii(const unsigned char* p, std::size_t i,
                                         std::size_t n) noexcept {
    while (i + 8 <= n) {
      unsigned char any = 0;
      for (std::size_t k = 0; k < 8; ++k) any |= p[i + k];
      if (any & 0x80) break;
      i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
  }

  bool valid_ = true;
  bool twoByte_ = false;
  bool awaitingTrail_ = false;
};

// Code pages that can be named where the system has no ANSI code page to ask
// (POSIX), or where the user overrides it: "932" and "none".
std::optional<CodePageInfo> CodePageByName(std::string_view name) noexcept;

// The process-wide set, filled once at start-up and only read afterwards.
void LoadLeadByteSet(const CodePageInfo& info) noexcept;
bool DoubleByteSystem() noexcept;
const LeadByteSet& CurrentLeadBytes() noexcept;
bool IsLeadByte(std::uint8_t byte) noexcept;
ByteKind ByteKindAt(std::string_view text, std::size_t index) noexcept;

}  // namespace lorvex
