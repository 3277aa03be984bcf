/*
 * Compiles a git wildcard pattern into tokens and searches a text with them. The constructor
 * settles what each run of stars means, so Match need not look at the pattern's text again.
 * Matches first compares the literal tail, then opens a MatchMemo scope and starts Match at the
 * first token and first byte. Match loops over single-byte tokens and calls itself only for stars.
 */
#include "rules/wildmatch.h"

#include <optional>

#include "rules/bracket_set.h"
#include "rules/byte_set.h"
#include "rules/match_memo.h"

namespace lorvex::rules {
namespace {

// Git's sets: a NUL byte ends one as the pattern's end does, and a malformed
// one, unclosed or with an unknown class, fails the whole match.
constexpr BracketDialect kGitBrackets{
    .nulEnds = true, .slashEnds = false, .quotedDashJoins = false, .unknownClassFails = true};

}  // namespace

Wildmatch::Wildmatch(std::string_view p, bool pathname) : pathname_(pathname) {
  const std::size_t n = p.size();
  // Reads 0 past the end, so looking ahead needs no bounds check.
  auto at = [&](std::size_t k) -> unsigned char { return k < n ? p[k] : 0; };
  std::size_t k = 0;
  while (k < n) {
    const unsigned char c = p[k];
    if (c == '\\') {
      // A '\' at the very end matches nothing.
      if (k + 1 >= n) {
        // No path through the tokens gets past Fail, so the rest of the pattern need not be read.
        tokens_.push_back({Kind::Fail});
        return;
      }
      tokens_.push_back({Kind::Literal, p[k + 1]});
      k += 2;
    } else if (c == '?') {
      tokens_.push_back({Kind::Any});
      ++k;
    } else if (c == '*') {
      if (at(k + 1) != '*') {
        tokens_.push_back({pathname ? Kind::Star : Kind::StarAny});
        ++k;
        continue;
      }
      const std::size_t first = k;
      while (at(k) == '*') ++k;
      if (!pathname) {
        tokens_.push_back({Kind::StarAny});
      } else if ((first == 0 || p[first - 1] == '/') &&
                 (k == n || p[k] == '/' || (p[k] == '\\' && at(k + 1) == '/'))) {
        tokens_.push_back({k < n && p[k] == '/' ? Kind::FoldersStar : Kind::StarAny});
      } else {
        tokens_.push_back({Kind::Star});
      }
    } else if (c == '[') {
      const std::optional<BracketSet> set = ReadBracketSet(p, k, kGitBrackets);
      if (!set) {
        tokens_.push_back({Kind::Fail});
        return;
      }
      k = set->end;
      Token t{Kind::Set};
      t.negate = set->negate;
      t.set = static_cast<std::uint32_t>(sets_.size());
      sets_.push_back(set->bytes);
      tokens_.push_back(t);
    } else {
      tokens_.push_back({Kind::Literal, static_cast<char>(c)});
      ++k;
    }
  }
  std::size_t first = tokens_.size();
  while (first > 0 && tokens_[first - 1].kind == Kind::Literal) --first;
  // The '/' after "**/" is skipped when no folder is spanned.
  if (first > 0 && tokens_[first - 1].kind == Kind::FoldersStar) ++first;
  for (std::size_t t = first; t < tokens_.size(); ++t) tail_.push_back(tokens_[t].c);
}

bool Wildmatch::Matches(std::string_view text) const {
  if (text.size() < tail_.size() ||
      text.compare(text.size() - tail_.size(), tail_.size(), tail_) != 0) {
    return false;
  }
  MatchMemo::Scope scope(tokens_.size() + 1, text.size() + 1);
  return Match(scope.Memo(), 0, 0, text);
}

bool Wildmatch::Match(MatchMemo& memo, std::size_t i, std::size_t j, std::string_view text) const {
  const std::size_t n = tokens_.size();
  const std::size_t m = text.size();
  for (;;) {
    if (i == n) return j == m;
    if (memo.Failed(i, j)) return false;
    const Token& t = tokens_[i];
    switch (t.kind) {
      case Kind::Literal:
        if (j < m && text[j] == t.c) {
          ++i;
          ++j;
          continue;
        }
        break;
      case Kind::Any:
        if (j < m && !(pathname_ && text[j] == '/')) {
          ++i;
          ++j;
          continue;
        }
        break;
      case Kind::Set:
        if (j < m) {
          const unsigned char c = text[j];
          // The '/' test stands apart from the set because a negated set such as "[!a]" would
          // otherwise take a '/'.
          if (sets_[t.set].Has(c) != t.negate && !(pathname_ && c == '/')) {
            ++i;
            ++j;
            continue;
          }
        }
        break;
      case Kind::Star:
        for (std::size_t k = j;; ++k) {
          if (Match(memo, i + 1, k, text)) return true;
          if (k == m || text[k] == '/') break;
        }
        break;
      case Kind::StarAny:
        for (std::size_t k = j; k <= m; ++k) {
          if (Match(memo, i + 1, k, text)) return true;
        }
        break;
      case Kind::FoldersStar:
        // The '/' after it is the next token: skip both, or run to a '/'.
        if (Match(memo, i + 2, j, text)) return true;
        for (std::size_t k = j; k <= m; ++k) {
          if (Match(memo, i + 1, k, text)) return true;
        }
        break;
      case Kind::Fail:
        break;
    }
    // Marks the state where the search got stuck, not the literals that led to it; another route
    // to the same state then stops at once.
    memo.SetFailed(i, j);
    return false;
  }
}

}  // namespace lorvex::rules
