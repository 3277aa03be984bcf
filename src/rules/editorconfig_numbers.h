// The numbers of a "{n1..n2..step}" sequence in a section name, read alike
// where the name is compiled and where a piece of a path is matched against
// the sequence.
#pragma once

#include <cstdint>
#include <string_view>

namespace lorvex::rules {

// Decimal digits after an optional '-'.
inline bool IsSequenceNumber(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a string IsSequenceNumber accepts; `broken` set, with 0, for
// one too long to count.
inline std::int64_t ToSequenceNumber(std::string_view s, bool& broken) {
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  std::int64_t v = 0;
  for (const char c : s) {
    if (v > 100000000000000LL) {
      broken = true;
      return 0;
    }
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace lorvex::rules
