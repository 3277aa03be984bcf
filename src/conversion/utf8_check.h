// Whether a stream of bytes is UTF-8, told block by block as a conversion
// reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lorvex {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// fed in pieces. Once invalid it stays invalid and stops looking.
class Utf8Check {
 public:
  void Feed(const unsigned char* p, std::size_t n) noexcept {
    std::size_t i = 0;
    while (valid_ && i < n) {
      if (need_ == 0) {
        const unsigned char b = p[i];
        if (b < 0x80) {
          i = SkipAscii(p, i + 1, n);
          continue;
        }
        high_ = true;
        // A whole character inside the piece is checked at once: the common
        // three-byte form of Japanese text, and two-byte Latin letters.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n) {
          if (!IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2])) {
            valid_ = false;
            return;
          }
          i += 3;
          continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n) {
          if (!IsContinuation(p[i + 1])) {
            valid_ = false;
            return;
          }
          i += 2;
          continue;
        }
        ++i;
        if (b >= 0xC2 && b <= 0xDF) {
          Expect(1, 0x80, 0xBF);
        } else if (b == 0xE0) {
          Expect(2, 0xA0, 0xBF);
        } else if (b == 0xED) {
          Expect(2, 0x80, 0x9F);
        } else if (b >= 0xE1 && b <= 0xEF) {
          Expect(2, 0x80, 0xBF);
        } else if (b == 0xF0) {
          Expect(3, 0x90, 0xBF);
        } else if (b >= 0xF1 && b <= 0xF3) {
          Expect(3, 0x80, 0xBF);
        } else if (b == 0xF4) {
          Expect(3, 0x80, 0x8F);
        } else {
          valid_ = false;
        }
      } else {
        const unsigned char b = p[i++];
        if (b < low_ || b > highLimit_) {
          valid_ = false;
        } else {
          --need_;
          low_ = 0x80;
          highLimit_ = 0xBF;
        }
      }
    }
  }
  // After the last piece: a character cut off by the end is invalid.
  void Finish() noexcept {
    if (need_ != 0) valid_ = false;
  }
  bool Valid() const noexcept { return valid_; }
  bool SawHighByte() const noexcept { return high_ || !valid_; }

 private:
  static bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }
  // Most text is ASCII: steps over it many bytes at a time.
  static std::size_t SkipAscii(const unsigned char* p, std::size_t i, std::size_t n) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (i + 32 <= n) {
      std::uint64_t w[4];
      std::memcpy(w, p + i, 32);
      if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & kHigh) break;
      i += 8;
    }
    return i;
  }
  void Expect(int need, unsigned char low, unsigned char high) noexcept {
    need_ = need;
    low_ = low;
    highLimit_ = high;
  }

  bool valid_ = true;
  bool high_ = false;
  int need_ = 0;
  unsigned char low_ = 0x80, highLimit_ = 0xBF;
};

}  // namespace lorvex
