/*
 * Reads one bracket expression into a BracketSet, leaving `negate` as a flag for the caller
 * instead of inverting the bytes. Each turn of the loop takes one item, a class, a range or a
 * single byte, and `prev` carries the last single byte to a '-' that may follow. A return of
 * nothing drops what was gathered so far.
 */
#include "rules/bracket_set.h"

namespace lorvex::rules {

std::optional<BracketSet> ReadBracketSet(std::string_view pattern, std::size_t open,
                                         const BracketDialect& dialect) {
  // Lies outside 0 to 255, so it cannot be confused with a byte, not even a NUL that the dialect
  // reads as itself.
  constexpr int kEnd = -1;
  const auto at = [&](std::size_t k) -> int {
    if (k >= pattern.size()) return kEnd;
    const auto c = static_cast<unsigned char>(pattern[k]);
    return c == 0 && dialect.nulEnds ? kEnd : c;
  };
  BracketSet set;
  std::size_t k = open + 1;
  if (at(k) == '!' || at(k) == '^') {
    set.negate = true;
    ++k;
  }
  int prev = kEnd;  // the byte a '-' would start a range from, if any
  for (bool first = true;; first = false) {
    int c = at(k);
    if (c == kEnd || (dialect.slashEnds && c == '/')) return std::nullopt;
    if (c == ']' && !first) break;
    if (c == '[' && at(k + 1) == ':') {
      // A class ends at the first ']', right after a ':'; else the '[' is
      // itself.
      const std::size_t close = pattern.find(']', k + 2);
      if (close != std::string_view::npos && close > k + 2 && pattern[close - 1] == ':') {
        if (set.bytes.AddClass(pattern.substr(k + 2, close - 1 - (k + 2)))) {
          k = close + 1;
          prev = kEnd;
          continue;
        }
        if (dialect.unknownClassFails) return std::nullopt;
      }
    }
    bool quoted = false;
    if (c == '\\') {
      c = at(++k);
      if (c == kEnd) return std::nullopt;
      quoted = true;
    }
    if (c == '-' && (!quoted || dialect.quotedDashJoins) && prev != kEnd && at(k + 1) != kEnd &&
        at(k + 1) != ']') {
      int high = at(++k);
      if (high == '\\') {
        high = at(++k);
        if (high == kEnd) return std::nullopt;
      }
      // `prev` is already in the set from its own turn, so "[z-a]", whose range is empty, still
      // takes 'z'.
      set.bytes.AddRange(static_cast<unsigned char>(prev), static_cast<unsigned char>(high));
      // The end of a range starts no other: in "[a-c-e]" the second '-' is a plain byte.
      prev = kEnd;
      ++k;
      continue;
    }
    set.bytes.Add(static_cast<unsigned char>(c));
    prev = c;
    ++k;
  }
  set.end = k + 1;
  return set;
}

}  // namespace lorvex::rules
