/*
 * Splits a git path pattern into flags, a literal prefix and compiled wildcards when it is built,
 * then tests paths against it. A pattern left without '/' is held against the base name, one with
 * '/' against the path below the base folder. Matches looks at neither Negative nor MustBeFolder,
 * so the caller has to apply both.
 */
#include "rules/git_pattern.h"

namespace lorvex::rules {
namespace {

bool IsGlobSpecial(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

std::size_t SimpleLength(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && !IsGlobSpecial(s[n])) ++n;
  return n;
}

}  // namespace

std::string_view TrimTrailingSpaces(std::string_view line) {
  std::size_t lastSpace = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (lastSpace == std::string_view::npos) lastSpace = i;
    } else if (line[i] == '\\') {
      // A backslash takes the next byte with it: in "a\" followed by two spaces, the first space
      // stays and the line is cut at index 3. A backslash that ends the line leaves it untrimmed.
      if (++i == line.size()) return line;
      lastSpace = std::string_view::npos;
    } else {
      lastSpace = std::string_view::npos;
    }
  }
  return lastSpace == std::string_view::npos ? line : line.substr(0, lastSpace);
}

GitPattern::GitPattern(std::string_view p) {
  if (!p.empty() && p[0] == '!') {
    negative_ = true;
    p.remove_prefix(1);
  }
  if (!p.empty() && p.back() == '/') {
    mustBeFolder_ = true;
    p.remove_suffix(1);
  }
  noFolder_ = p.find('/') == std::string_view::npos;
  pattern_ = std::string(p);
  prefix_ = SimpleLength(pattern_);
  // "*.txt" needs only a comparison of the name's last 4 bytes.
  endsWith_ = !p.empty() && p[0] == '*' && SimpleLength(p.substr(1)) == p.size() - 1;
  if (noFolder_) {
    basename_ = Wildmatch(pattern_, false);
  } else {
    std::string_view rest = pattern_;
    std::size_t prefix = prefix_;
    if (rest[0] == '/') {
      rest.remove_prefix(1);
      --prefix;
    }
    rest_ = Wildmatch(rest.substr(prefix), true);
  }
}

bool GitPattern::Matches(std::string_view path, std::string_view name,
                         std::string_view base) const {
  if (noFolder_) {
    if (prefix_ == pattern_.size()) return name == pattern_;
    if (endsWith_) {
      const std::size_t tail = pattern_.size() - 1;
      return tail <= name.size() && name.substr(name.size() - tail) == pattern_.substr(1);
    }
    return basename_.Matches(name);
  }
  std::string_view pattern = pattern_;
  std::size_t prefix = prefix_;
  if (pattern[0] == '/') {
    pattern.remove_prefix(1);
    --prefix;
  }
  // With base "a", "ab/c" is refused because the byte after the base must be '/'.
  if (path.size() < base.size() + 1 || (!base.empty() && path[base.size()] != '/') ||
      path.compare(0, base.size(), base) != 0) {
    return false;
  }
  std::string_view below = base.empty() ? path : path.substr(base.size() + 1);
  if (prefix) {
    if (prefix > below.size()) return false;
    if (below.compare(0, prefix, pattern.substr(0, prefix)) != 0) return false;
    pattern.remove_prefix(prefix);
    below.remove_prefix(prefix);
    if (pattern.empty() && below.empty()) return true;
  }
  return rest_.Matches(below);
}

}  // namespace lorvex::rules
