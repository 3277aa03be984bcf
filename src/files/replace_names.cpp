#include <algorithm>
#include <string_view>

#include "files/replace.h"

namespace lorvex::replace {
namespace {

constexpr std::string_view kMark = ".lorvex-";
constexpr std::string_view kJournalMark = ".lorvex-wb-";
constexpr std::size_t kRandom = 6;
// ".NAME.lorvex-XXXXXX" and ".NAME.lorvex-wb-ID" must stay within one name's
// 255 bytes, so a long NAME is cut.
constexpr std::size_t kTempNamePart = 240;
constexpr std::size_t kJournalNamePart = 200;

bool IsAlnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Cut(const std::string& name, std::size_t limit) {
  return name.size() > limit ? name.substr(0, limit) : name;
}

}  // namespace

std::string TemporaryNameStem(const std::string& name) {
  return "." + Cut(name, kTempNamePart) + std::string(kMark);
}

std::string JournalName(const std::string& name, std::uint64_t fileId) {
  return "." + Cut(name, kJournalNamePart) + std::string(kJournalMark) + std::to_string(fileId);
}

bool ParseTemporaryName(const std::string& name, TemporaryName& parsed) {
  if (name.size() < 2 || name[0] != '.') return false;
  // The journal's form first: its digits would also pass for the random part.
  const std::size_t journal = name.rfind(kJournalMark);
  if (journal != std::string::npos && journal > 1) {
    const std::string_view digits(name.data() + journal + kJournalMark.size(),
                                  name.size() - journal - kJournalMark.size());
    if (!digits.empty() && digits.size() <= 20 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      parsed.journal = true;
      parsed.target = name.substr(1, journal - 1);
      parsed.fileId = std::stoull(std::string(digits));
      parsed.targetCut = parsed.target.size() == kJournalNamePart;
      return true;
    }
  }
  if (name.size() < 2 + kMark.size() + kRandom) return false;
  const std::size_t mark = name.size() - kRandom - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  if (!std::all_of(name.end() - kRandom, name.end(), IsAlnum)) return false;
  parsed.journal = false;
  parsed.target = name.substr(1, mark - 1);
  parsed.fileId = 0;
  parsed.targetCut = parsed.target.size() == kTempNamePart;
  return true;
}

bool IsTemporaryName(const std::string& name) {
  TemporaryName parsed;
  return ParseTemporaryName(name, parsed);
}

}  // namespace lorvex::replace
