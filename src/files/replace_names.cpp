// The names of this program's temporary files. A temporary file ends in
// ".lorvex-" and sixteen letters or digits: twelve random ones and four that
// are a check of those twelve, so that a name a person or another tool chose
// (".settings.lorvex-backup") is never taken for ours. A journal ends in
// ".lorvex-wb-" and the decimal file ID of the file it completes; what makes
// it ours is the record inside it, which its reader checks. When another
// file has that name, the journal's name goes on with "-" and a temporary
// suffix. Parsing never
// throws: a name that does not fit is simply not ours.
#include <algorithm>
#include <string_view>

#include "files/replace.h"

namespace lorvex::replace {
namespace {

constexpr std::string_view kMark = ".lorvex-";
constexpr std::string_view kJournalMark = ".lorvex-wb-";
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// ".NAME.lorvex-XXXXXXXXXXXXXXXX" and ".NAME.lorvex-wb-ID" must stay within
// one name's 255 bytes, so a long NAME is cut.
constexpr std::size_t kTempNamePart = 230;
constexpr std::size_t kJournalNamePart = 200;

bool IsAlnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Cut(const std::string& name, std::size_t limit) {
  return name.size() > limit ? name.substr(0, limit) : name;
}

// Four letters or digits that check the twelve random ones.
std::string Check(std::string_view random) {
  std::uint32_t hash = 2166136261u;
  for (const char c : random) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  hash ^= hash >> 15;
  std::string check;
  for (int i = 0; i < 4; ++i) {
    check += kAlphabet[hash % kAlphabet.size()];
    hash /= static_cast<std::uint32_t>(kAlphabet.size());
  }
  return check;
}

}  // namespace

std::string TemporaryNameStem(const std::string& name) {
  return "." + Cut(name, kTempNamePart) + std::string(kMark);
}

std::string TemporarySuffix(const unsigned char (&random)[kTemporaryRandom]) {
  std::string part;
  for (const unsigned char b : random) part += kAlphabet[b % kAlphabet.size()];
  return part + Check(part);
}

bool IsTemporarySuffix(std::string_view suffix) {
  return suffix.size() == kTemporaryRandom + 4 &&
         std::all_of(suffix.begin(), suffix.end(), IsAlnum) &&
         suffix.substr(kTemporaryRandom) == Check(suffix.substr(0, kTemporaryRandom));
}

std::string JournalName(const std::string& name, std::uint64_t fileId) {
  return "." + Cut(name, kJournalNamePart) + std::string(kJournalMark) + std::to_string(fileId);
}

bool ParseTemporaryName(const std::string& name, TemporaryName& parsed) {
  if (name.size() < 2 || name[0] != '.') return false;
  // The journal's form first: its digits would also pass for the random part.
  const std::size_t journal = name.rfind(kJournalMark);
  if (journal != std::string::npos && journal > 1) {
    std::string_view digits(name.data() + journal + kJournalMark.size(),
                            name.size() - journal - kJournalMark.size());
    // "-" and a temporary suffix follow when the plain name was taken.
    const std::size_t dash = digits.find('-');
    bool variant = true;
    if (dash != std::string_view::npos) {
      variant = IsTemporarySuffix(digits.substr(dash + 1));
      digits = digits.substr(0, dash);
    }
    std::uint64_t id = 0;
    bool fits = !digits.empty() && digits.size() <= 20 && (digits.size() == 1 || digits[0] != '0');
    for (const char c : digits) {
      if (!fits) break;
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (digit > 9 || id > (UINT64_MAX - digit) / 10) fits = false;
      id = id * 10 + digit;
    }
    if (fits && variant) {
      parsed.journal = true;
      parsed.target = name.substr(1, journal - 1);
      parsed.fileId = id;
      parsed.targetCut = parsed.target.size() == kJournalNamePart;
      return true;
    }
  }
  const std::size_t suffix = kTemporaryRandom + 4;
  if (name.size() < 2 + kMark.size() + suffix) return false;
  const std::size_t mark = name.size() - suffix - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  if (!IsTemporarySuffix(std::string_view(name).substr(mark + kMark.size()))) return false;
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
