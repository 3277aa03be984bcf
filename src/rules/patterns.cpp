/*
 * Decides by glob which folders and files a walk takes. A Glob splits its pattern into parts at
 * '/' once; each match splits the path or the name the same way and walks both lists. MatchParts
 * handles "**" and the order of parts, MatchPart the wildcards within one part, and MatchSet one
 * bracket set. Patterns asks the excludes first, then the includes.
 */
#include "rules/patterns.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "rules/match_memo.h"

namespace lorvex::cli {
namespace {

using lorvex::rules::MatchMemo;

char Fold(char c, bool ignoreCase) noexcept {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A set "[...]" at `p` (just after '['): whether `c` is in it, and where the
// pattern goes on. False when the set is not closed, so that '[' is itself.
bool MatchSet(std::string_view pattern, std::size_t& p, char c, bool ignoreCase, bool& in) {
  std::size_t i = p;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  // A ']' in first place, also after '!' or '^', is a member: "[]a]" holds ']' and 'a'.
  for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    char low = pattern[i++];
    char high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      high = pattern[i + 1];
      i += 2;
    }
    const char folded = Fold(c, ignoreCase);
    // Both tests are needed when case is ignored: "[A-Z]" takes 'b' only once folded, while
    // "[A-z]" takes '_' only unfolded, since folding narrows that range to a-z.
    if ((c >= low && c <= high) ||
        (folded >= Fold(low, ignoreCase) && folded <= Fold(high, ignoreCase))) {
      found = true;
    }
  }
  // `p` is still unchanged here, so the caller can go on just after the '['.
  if (i >= pattern.size()) return false;
  p = i + 1;
  in = found != negate;
  return true;
}

// One part of a path, without '/', against one part of a pattern.
bool MatchPart(std::string_view pattern, std::string_view text, bool ignoreCase) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where the last '*' was, to try it against one more byte when the rest
  // does not match.
  std::size_t starP = std::string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = ++p;
        starT = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        std::size_t next = p + 1;
        bool in = false;
        if (MatchSet(pattern, next, text[t], ignoreCase, in)) {
          if (in) {
            p = next;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (Fold(pc, ignoreCase) == Fold(text[t], ignoreCase)) {
        ++p;
        ++t;
        continue;
      }
    }
    // Only the last '*' is retried, as a longer run for an earlier one could gain nothing. With
    // "*ab" on "aab", 'b' fails at index 2 of the pattern, so the star takes one byte and "ab" is
    // tried from index 1.
    if (starP == std::string_view::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Empty parts are dropped, so "a//b" gives "a" and "b". The parts are views into `path`, which
// must outlive them.
void Parts(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) return;
    at = slash + 1;
  }
}

// "**" as a whole part matches any number of parts, none included. Each
// (pattern part, path part) pair is tried at most once, however many "**"
// the pattern has.
bool MatchParts(MatchMemo& memo, const std::vector<std::string>& pattern, std::size_t p,
                const std::vector<std::string_view>& text, std::size_t t, bool ignoreCase) {
  if (p == pattern.size()) return t == text.size();
  if (memo.Failed(p, t)) return false;
  bool matched = false;
  if (pattern[p] == "**") {
    for (std::size_t skip = t; skip <= text.size() && !matched; ++skip) {
      matched = MatchParts(memo, pattern, p + 1, text, skip, ignoreCase);
    }
  } else {
    matched = t < text.size() && MatchPart(pattern[p], text[t], ignoreCase) &&
              MatchParts(memo, pattern, p + 1, text, t + 1, ignoreCase);
  }
  // Only failures are recorded, since a success ends the whole search.
  if (!matched) memo.SetFailed(p, t);
  return matched;
}

}  // namespace

Glob::Glob(std::string pattern, bool ignoreCase)
    : pattern_(std::move(pattern)), ignoreCase_(ignoreCase) {
  // "./a/b" and "a/b/" say the same as "a/b".
  while (pattern_.size() > 2 && pattern_.compare(0, 2, "./") == 0) pattern_.erase(0, 2);
  while (pattern_.size() > 1 && pattern_.back() == '/') pattern_.pop_back();
  // Decided after the trailing '/' goes and before the leading one does: "build/" matches that
  // name at any depth, "/build" only at the top.
  wholePath_ = pattern_.find('/') != std::string::npos;
  if (wholePath_ && pattern_.front() == '/') pattern_.erase(0, 1);
  std::vector<std::string_view> parts;
  Parts(pattern_, parts);
  // Copied into strings of their own, as views into pattern_ could dangle when a Glob is moved or
  // copied.
  parts_.assign(parts.begin(), parts.end());
}

bool Glob::Matches(const std::string& relativePath, const std::string& name) const {
  // Kept between calls to reuse its storage; its views hold only for the current call.
  thread_local std::vector<std::string_view> text;
  Parts(wholePath_ ? relativePath : name, text);
  // The extra column is for the position after the last part, where a pattern can still fail.
  lorvex::rules::MatchMemo::Scope scope(parts_.size() + 1, text.size() + 1);
  return MatchParts(scope.Memo(), parts_, 0, text, 0, ignoreCase_);
}

void Patterns::Include(const std::string& pattern, bool ignoreCase) {
  includes_.emplace_back(pattern, ignoreCase);
}

void Patterns::Exclude(const std::string& pattern, bool ignoreCase) {
  excludes_.emplace_back(pattern, ignoreCase);
}

// With no excludes this is true. TakesFile uses it as well, so an exclude wins over any include.
bool Patterns::EntersFolder(const std::string& relativePath, const std::string& name) const {
  return std::none_of(excludes_.begin(), excludes_.end(),
                      [&](const Glob& g) { return g.Matches(relativePath, name); });
}

bool Patterns::TakesFile(const std::string& relativePath, const std::string& name) const {
  if (!EntersFolder(relativePath, name)) return false;
  return includes_.empty() || std::any_of(includes_.begin(), includes_.end(), [&](const Glob& g) {
           return g.Matches(relativePath, name);
         });
}

// The comparison is exact, case included: "cvs" is not in the list.
bool IsVersionControlFolder(const std::string& name) {
  static constexpr std::string_view kNames[] = {".git",   ".hg", ".svn", ".bzr",
                                                "_darcs", "CVS", ".jj"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

}  // namespace lorvex::cli
