/*
 * Matches a path against a glob held as a graph of nodes, where `next` leads on and `other` is a
 * second way or an index into the sets or sequences. Matches tries cheap answers first, the last
 * byte and then literal names, and only then runs Match, a backtracking walk that notes failed
 * pairs of node and position in a memo. NoteLastBytes prepares the first of these tests and needs
 * the finished nodes and sets.
 */
#include "rules/editorconfig_glob.h"

#include <algorithm>

#include "rules/byte_set.h"
#include "rules/editorconfig_numbers.h"
#include "rules/match_memo.h"

namespace lorvex::rules {

// Gathers the bytes that a matching text can end on from the nodes that lead to the end. If a star
// or a sequence is among them it returns without setting knowsLastBytes_, and Matches then has no
// such test to make.
void EditorConfigGlob::NoteLastBytes() {
  // Whether a node leads to the end without a byte: the end itself, or a
  // choice one of whose ways does. Alternatives chain through `other`, which
  // is followed in a loop, so a long list costs no depth.
  std::vector<std::int8_t> ends(nodes_.size(), -1);
  // In `ends`, -1 means not looked at yet, 0 no and 1 yes.
  const auto leadsToEnd = [&](const auto& self, std::uint32_t n) -> bool {
    std::vector<std::uint32_t> chain;
    bool found = false;
    for (;;) {
      if (ends[n] >= 0) {
        found = found || ends[n] == 1;
        break;
      }
      ends[n] = 0;  // while it is looked at
      chain.push_back(n);
      const Node& node = nodes_[n];
      if (node.kind == Node::Match) {
        found = true;
        break;
      }
      if (node.kind != Node::Split) break;
      if (self(self, node.next)) {
        found = true;
        break;
      }
      n = node.other;
    }
    // Each node of the chain reaches the later ones through `other`, so one answer holds for them
    // all.
    for (const std::uint32_t c : chain) ends[c] = found ? 1 : 0;
    return found;
  };
  ByteSet last;
  for (const Node& node : nodes_) {
    if (node.kind == Node::Match || node.kind == Node::Split ||
        !leadsToEnd(leadsToEnd, node.next)) {
      continue;
    }
    switch (node.kind) {
      case Node::Char:
        // A '/' also stands for none right after another: the end is a '/'
        // either way.
        last.Add(static_cast<unsigned char>(node.c));
        break;
      case Node::Any:
      case Node::Set:
        for (unsigned b = 0; b < 256; ++b) {
          const auto c = static_cast<unsigned char>(b);
          // `Has(c) != negate` takes a byte that is in a plain set or missing from a negated one.
          // '/' is left out because Match lets neither kind take it.
          if (c != '/' && (node.kind == Node::Any || sets_[node.other].Has(c) != node.negate)) {
            last.Add(c);
          }
        }
        break;
      default:
        return;  // a star or a sequence may end on anything, or on nothing
    }
  }
  lastBytes_ = last;
  knowsLastBytes_ = true;
}

bool EditorConfigGlob::InSequence(const Sequence& s, std::string_view text) const {
  if (s.broken) return false;
  // A sequence may run downwards. From 10 to 1 by 3, 4 is in, as (4 - 10) % 3 is 0, and 5 is not,
  // as its remainder is -2. The step must not be 0.
  const std::int64_t low = std::min(s.from, s.to);
  const std::int64_t high = std::max(s.from, s.to);
  if (s.letters) {
    // A '\' in the range counts as the empty string.
    if (text.empty()) return low <= '\\' && '\\' <= high && ('\\' - s.from) % s.step == 0;
    const unsigned char c = text[0];
    return text.size() == 1 && c != '\\' && low <= c && c <= high && (c - s.from) % s.step == 0;
  }
  if (!IsSequenceNumber(text) || text.size() > 17) return false;
  bool broken = false;
  const std::int64_t v = ToSequenceNumber(text, broken);
  if (broken || v < low || v > high || (v - s.from) % s.step != 0) return false;
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string formatted = v < 0 ? "-" + digits : digits;
  // The width counts the minus sign: at width 3, 7 is written "007" and -7 is "-07".
  if (s.padded && formatted.size() < s.width) {
    const std::string zeros(s.width - formatted.size(), '0');
    formatted = v < 0 ? "-" + zeros + digits : zeros + digits;
  }
  // Compares the spelling, not the value: padded to width 2, a sequence takes "07" but not "7".
  return formatted == text;
}

bool EditorConfigGlob::Matches(std::string_view relative) const {
  if (knowsLastBytes_ && !relative.empty() &&
      !lastBytes_.Has(static_cast<unsigned char>(relative.back()))) {
    return false;
  }
  if (baseNameOnly_) {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos) relative.remove_prefix(slash + 1);
    if (literal_) {
      return std::any_of(literals_.begin(), literals_.end(), [&](const std::string& s) {
        // With anyHead_ the literal only has to be the tail: ".c" takes "main.c" by its last 2 of
        // 6 bytes.
        return anyHead_ ? relative.size() >= s.size() &&
                              relative.compare(relative.size() - s.size(), s.size(), s) == 0
                        : relative == s;
      });
    }
  }
  // Positions run from 0 to the length inclusive, as a node can be tried at the very end, hence
  // the + 1.
  MatchMemo::Scope scope(nodes_.size(), relative.size() + 1);
  return Match(scope.Memo(), start_, 0, relative);
}

// Nodes with one way on are followed in the loop; recursion is kept for those that must try
// several. `at` never passes the end of the text.
bool EditorConfigGlob::Match(MatchMemo& memo, std::uint32_t n, std::size_t at,
                             std::string_view text) const {
  const std::size_t m = text.size();
  for (;;) {
    const Node& node = nodes_[n];
    if (node.kind == Node::Match) return at == m;
    if (memo.Failed(n, at)) return false;
    switch (node.kind) {
      case Node::Char:
        if (at < m && text[at] == node.c) {
          n = node.next;
          ++at;
          continue;
        }
        // The core reads "a//b" as "a/b": a '/' right after one is none.
        if (node.c == '/' && (at == 0 || text[at - 1] == '/')) {
          n = node.next;
          continue;
        }
        break;
      case Node::Any:
        if (at < m && text[at] != '/') {
          n = node.next;
          ++at;
          continue;
        }
        break;
      case Node::Set:
        if (at < m && text[at] != '/' &&
            sets_[node.other].Has(static_cast<unsigned char>(text[at])) != node.negate) {
          n = node.next;
          ++at;
          continue;
        }
        break;
      case Node::Star:
        for (std::size_t k = at;; ++k) {
          if (Match(memo, node.next, k, text)) return true;
          // Tested after the rest was tried at k, so a star may take nothing and may stop before a
          // '/', but not cross it. k == m comes first because there is no text[m] to read.
          if (k == m || text[k] == '/') break;
        }
        break;
      case Node::AnyString:
        for (std::size_t k = at; k <= m; ++k) {
          if (Match(memo, node.next, k, text)) return true;
        }
        break;
      case Node::Split:
        if (Match(memo, node.next, at, text)) return true;
        // The second way is followed in the loop, so a long list of alternatives does not deepen
        // the recursion.
        n = node.other;
        continue;
      case Node::Sequence: {
        const Sequence& s = sequences_[node.other];
        const std::size_t longest = s.letters ? 1 : std::max<std::size_t>(s.width, 20);
        // A length of 0 is tried too, since a letter range that holds '\' can take the empty
        // string.
        for (std::size_t len = 0; len <= longest && at + len <= m; ++len) {
          if (InSequence(s, text.substr(at, len)) && Match(memo, node.next, at + len, text))
            return true;
        }
        break;
      }
      case Node::Match:
        break;
    }
    // For one text the outcome depends only on `n` and `at`, so a failed pair need not be walked
    // again. A success needs no note, as it returns at once through all the callers.
    memo.SetFailed(n, at);
    return false;
  }
}

}  // namespace lorvex::rules
