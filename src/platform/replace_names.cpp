/*
 * Recognises, by the name alone, the temporary files and write-back journals that the engine puts
 * beside a user's file. No name passes both tests: ".a.lorvex-wb-123" is a journal, and the hyphen
 * among its last six characters rules it out as a temporary file.
 */
#include <algorithm>
#include <string_view>

#include "platform/replace.h"

namespace lorvex::replace {

bool IsTemporaryName(const std::string& name) {
  static constexpr std::string_view kMark = ".lorvex-";
  constexpr std::size_t kRandom = 6;
  // The 2 stands for the dot and at least one character of the file's name.
  if (name.size() < 2 + kMark.size() + kRandom || name[0] != '.') return false;
  const std::size_t mark = name.size() - kRandom - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  return std::all_of(name.end() - kRandom, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool IsJournalName(const std::string& name) {
  static constexpr std::string_view kMark = ".lorvex-wb-";
  constexpr std::size_t kMostDigits = 20;  // of a 64-bit number
  // The last mark counts, as the file's own name may contain one too.
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string::npos || mark < 2 || name[0] != '.') return false;
  const std::size_t digits = name.size() - mark - kMark.size();
  if (digits == 0 || digits > kMostDigits) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark + kMark.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace lorvex::replace
