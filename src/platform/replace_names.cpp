#include <algorithm>
#include <string_view>

#include "platform/replace.h"

namespace lorvex::replace {

bool IsTemporaryName(const std::string& name) {
  static constexpr std::string_view kMark = ".lorvex-";
  constexpr std::size_t kRandom = 6;
  if (name.size() < 2 + kMark.size() + kRandom || name[0] != '.') return false;
  const std::size_t mark = name.size() - kRandom - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  return std::all_of(name.end() - kRandom, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace lorvex::replace
