// The bytes that a bracket expression of a pattern ("[a-z]") takes, as
// bracket_set.h reads it. Git and the EditorConfig core both name their
// classes ("[:alpha:]") in ASCII only, whatever the locale.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace lorvex::rules {

class ByteSet {
 public:
  void Add(unsigned char c) noexcept { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  // Every byte from `low` to `high`; none when `high` comes before `low`.
  void AddRange(unsigned char low, unsigned char high) noexcept {
    for (unsigned v = low; v <= high; ++v) Add(static_cast<unsigned char>(v));
  }
  // The class that "[:NAME:]" names; false, with nothing added, for a name
  // that is no class.
  bool AddClass(std::string_view name) noexcept;
  bool Has(unsigned char c) const noexcept { return (bits_[c >> 6] >> (c & 63)) & 1; }

 private:
  std::array<std::uint64_t, 4> bits_{};
};

}  // namespace lorvex::rules
