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
// trail byte is a CR or an LF. Each class is two ranges (first, last).
struct ByteRanges {
  std::uint8_t first[2];
  std::uint8_t last[2];
  constexpr bool Contains(std::uint8_t b) const noexcept {
    return (b >= first[0] && b <= last[0]) || (b >= first[1] && b <= last[1]);
  }
};
inline constexpr ByteRanges kShiftJisLeads{{0x81, 0xE0}, {0x9F, 0xFC}};
inline constexpr ByteRanges kShiftJisTrails{{0x40, 0x80}, {0x7E, 0xFC}};
inline constexpr ByteRanges kShiftJisSingles{{0x00, 0xA1}, {0x7F, 0xDF}};

constexpr bool IsShiftJisLead(std::uint8_t b) noexcept { return kShiftJisLeads.Contains(b); }
constexpr bool IsShiftJisTrail(std::uint8_t b) noexcept { return kShiftJisTrails.Contains(b); }
constexpr bool IsShiftJisSingle(std::uint8_t b) noexcept { return kShiftJisSingles.Contains(b); }

// What Shift-JIS validation needs to know of a byte that is no lead byte:
// whether it may stand where a character starts, and where a trail byte is.
constexpr bool BadShiftJisStart(std::uint8_t b) noexcept {
  return !IsShiftJisLead(b) && !IsShiftJisSingle(b);
}
constexpr bool BadShiftJisTrail(std::uint8_t b) noexcept {
  return !IsShiftJisLead(b) && !IsShiftJisTrail(b);
}

// Up to 64 bytes described a bit per byte (bit i for byte i): the lead bytes,
// and the other bytes that may not be a trail byte or may not start a
// character. A block scan can build them many bytes at a time.
struct ShiftJisMasks {
  std::uint64_t lead = 0;
  std::uint64_t badAsTrail = 0;
  std::uint64_t badAsStart = 0;
};

constexpr ShiftJisMasks ShiftJisMasksOf(const unsigned char* p, std::size_t n) noexcept {
  ShiftJisMasks m;
  for (std::size_t i = 0; i < n && i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (IsShiftJisLead(p[i])) m.lead |= bit;
    if (BadShiftJisTrail(p[i])) m.badAsTrail |= bit;
    if (BadShiftJisStart(p[i])) m.badAsStart |= bit;
  }
  return m;
}

// Whether a text fed in pieces is valid Shift-JIS, and whether it holds a
// two-byte character.
//
// Lead bytes can also be trail bytes, but a byte that is no lead byte always
// ends a character, so the reading is settled at each such byte: it is a
// trail byte exactly when an odd run of lead bytes stands before it (within
// the run, leads and trails alternate, and every lead byte is a valid trail
// byte). So the bytes after odd runs must be valid trail bytes and the other
// bytes that are no lead bytes valid single bytes; the odd runs are found 64
// bytes at a time by carries through the runs, as in a fast JSON parser's
// search for odd runs of backslashes.
class ShiftJisCheck {
 public:
  constexpr void Feed(const unsigned char* p, std::size_t n) noexcept {
    for (std::size_t at = 0; at < n && valid_; at += 64) {
      const std::size_t k = n - at < 64 ? n - at : 64;
      if (!oddRun_ && k == 64 && !AnyHighByte(p + at)) continue;  // ASCII: nothing to see
      FeedMasks(ShiftJisMasksOf(p + at, k), k);
    }
  }

  // The next `n` bytes (1 to 64), as their masks.
  constexpr void FeedMasks(const ShiftJisMasks& m, std::size_t n) noexcept {
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    const std::uint64_t used = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t lead = m.lead & used;
    const std::uint64_t carry = oddRun_ ? 1 : 0;
    // A run that goes on from the previous piece starts "odd" at bit 0.
    const std::uint64_t starts = lead & ~(lead << 1);
    const std::uint64_t evenStartMask = kEven ^ carry;
    const std::uint64_t evenCarries = lead + (starts & evenStartMask);
    std::uint64_t oddCarries = lead + (starts & ~evenStartMask);
    const bool overflow = oddCarries < lead;
    oddCarries |= carry;
    // Just past a run: an odd distance from where it started.
    const std::uint64_t oddEnds = (evenCarries & ~lead & ~kEven) | (oddCarries & ~lead & kEven);
    oddRun_ = n >= 64 ? overflow : ((oddEnds >> n) & 1) != 0;
    const std::uint64_t trails = oddEnds & used;
    if ((trails & m.badAsTrail) != 0 || (~trails & ~lead & used & m.badAsStart) != 0) {
      valid_ = false;
    }
    // A lead byte is half of a two-byte character, as lead or as trail.
    twoByte_ = twoByte_ || lead != 0;
  }

  // After the last piece: a lead byte cut off by the end is invalid.
  constexpr void Finish() noexcept {
    if (oddRun_) valid_ = false;
    oddRun_ = false;
  }
  constexpr bool Valid() const noexcept { return valid_; }
  // The bytes so far end in an odd run of lead bytes: a trail byte is next.
  constexpr bool InOddRun() const noexcept { return oddRun_; }
  // Valid, with at least one two-byte character: text that reads as Japanese.
  constexpr bool IsShiftJisText() const noexcept { return valid_ && twoByte_; }

 private:
  static constexpr bool AnyHighByte(const unsigned char* p) noexcept {
    unsigned char any = 0;
    for (std::size_t k = 0; k < 64; ++k) any |= p[k];
    return (any & 0x80) != 0;
  }

  bool valid_ = true;
  bool twoByte_ = false;
  bool oddRun_ = false;  // the bytes so far end in an odd run of lead bytes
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
