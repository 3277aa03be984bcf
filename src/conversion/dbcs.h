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
