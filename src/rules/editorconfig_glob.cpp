#include "rules/editorconfig_glob.h"

#include <algorithm>
#include <optional>

#include "rules/bracket_set.h"
#include "rules/byte_set.h"
#include "rules/match_memo.h"

namespace lorvex::rules {
namespace {

// The core's sets: a '/' or a pattern's end before the ']' leaves a '['
// that is itself, and a name that is no class is read as bytes.
constexpr BracketDialect kEditorConfigBrackets{
    .nulEnds = false, .slashEnds = true, .quotedDashJoins = true, .unknownClassFails = false};

struct Item {
  enum Kind { Char, Any, Set, Star, AnyString, Alternatives, Sequence } kind = Char;
  char c = 0;
  bool negate = false;
  std::uint32_t index = 0;
  std::vector<std::vector<Item>> alternatives;
};

Item Make(Item::Kind kind, char c = 0) {
  Item item;
  item.kind = kind;
  item.c = c;
  return item;
}

EditorConfigGlob::Node MakeNode(EditorConfigGlob::Node::Kind kind, std::uint32_t next,
                                std::uint32_t other = 0, char c = 0, bool negate = false) {
  EditorConfigGlob::Node node;
  node.kind = kind;
  node.c = c;
  node.negate = negate;
  node.next = next;
  node.other = other;
  return node;
}

bool IsNumber(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Padded(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return s.size() >= 2 && s[0] == '0';
}

std::int64_t ToNumber(std::string_view s, bool& broken) {
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  std::int64_t v = 0;
  for (const char c : s) {
    if (v > 100000000000000LL) {
      broken = true;
      return 0;
    }
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// The end of the brace that opens at `open`, or npos.
std::size_t CloseBrace(std::string_view s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '{') {
      ++depth;
    } else if (s[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::vector<std::string_view> SplitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '{') {
      ++depth;
    } else if (s[i] == '}') {
      --depth;
    } else if (s[i] == ',' && depth == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

bool SpansFolders(const Item& item) {
  if (item.kind == Item::AnyString) return true;
  for (const std::vector<Item>& way : item.alternatives) {
    if (std::any_of(way.begin(), way.end(), SpansFolders)) return true;
  }
  return false;
}

// The strings a glob of plain bytes and one-level alternatives stands for,
// after an optional leading '*'; false for any other glob, or one that
// stands for too many strings to be worth it.
bool Spell(const std::vector<Item>& items, bool& anyHead, std::vector<std::string>& out) {
  constexpr std::size_t kMost = 64;
  std::size_t k = 0;
  anyHead = !items.empty() && items[0].kind == Item::Star;
  if (anyHead) k = 1;
  std::vector<std::string> spelled{std::string()};
  for (; k < items.size(); ++k) {
    const Item& item = items[k];
    if (item.kind == Item::Char) {
      for (std::string& s : spelled) s.push_back(item.c);
      continue;
    }
    if (item.kind != Item::Alternatives || spelled.size() * item.alternatives.size() > kMost) {
      return false;
    }
    std::vector<std::string> next;
    for (const std::string& head : spelled) {
      for (const std::vector<Item>& way : item.alternatives) {
        std::string s = head;
        for (const Item& c : way) {
          if (c.kind != Item::Char) return false;
          s.push_back(c.c);
        }
        next.push_back(std::move(s));
      }
    }
    spelled = std::move(next);
  }
  out = std::move(spelled);
  return true;
}

}  // namespace

class EditorConfigGlobCompiler {
 public:
  explicit EditorConfigGlobCompiler(EditorConfigGlob& glob) : glob_(glob) {}

  std::vector<Item> Parse(std::string_view s) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\' && i + 1 < s.size()) {
        items.push_back(Make(Item::Char, s[i + 1]));
        i += 2;
      } else if (c == '*') {
        std::size_t run = i;
        while (run < s.size() && s[run] == '*') ++run;
        items.push_back(Make(run - i >= 2 ? Item::AnyString : Item::Star));
        i = run;
      } else if (c == '?') {
        items.push_back(Make(Item::Any));
        ++i;
      } else if (c == '[' && ParseSet(s, i, items)) {
      } else if (c == '{' && ParseBrace(s, i, items)) {
      } else {
        items.push_back(Make(Item::Char, c));
        ++i;
      }
    }
    return items;
  }

  std::uint32_t Emit(const std::vector<Item>& items, std::uint32_t next, bool slashBefore,
                     bool slashAfter) {
    std::uint32_t at = next;
    for (std::size_t k = items.size(); k-- > 0;) {
      const Item& item = items[k];
      switch (item.kind) {
        case Item::Char:
          at = Add(MakeNode(EditorConfigGlob::Node::Char, at, 0, item.c));
          break;
        case Item::Any:
          at = Add(MakeNode(EditorConfigGlob::Node::Any, at));
          break;
        case Item::Set:
          at = Add(MakeNode(EditorConfigGlob::Node::Set, at, item.index, 0, item.negate));
          break;
        case Item::Star:
          at = Add(MakeNode(EditorConfigGlob::Node::Star, at));
          break;
        case Item::Sequence:
          at = Add(MakeNode(EditorConfigGlob::Node::Sequence, at, item.index));
          break;
        case Item::AnyString: {
          const std::uint32_t any = Add(MakeNode(EditorConfigGlob::Node::AnyString, at));
          const bool before =
              k == 0 ? slashBefore : items[k - 1].kind == Item::Char && items[k - 1].c == '/';
          const bool after = k + 1 < items.size()
                                 ? items[k + 1].kind == Item::Char && items[k + 1].c == '/'
                                 : slashAfter;
          // "/**/" spans no folder as well: past the '/' that follows.
          at = before && after
                   ? Add(MakeNode(EditorConfigGlob::Node::Split, any, glob_.nodes_[at].next))
                   : any;
          break;
        }
        case Item::Alternatives: {
          std::uint32_t chain = UINT32_MAX;
          for (std::size_t a = item.alternatives.size(); a-- > 0;) {
            const bool before =
                k == 0 ? slashBefore : items[k - 1].kind == Item::Char && items[k - 1].c == '/';
            const bool after = k + 1 < items.size()
                                   ? items[k + 1].kind == Item::Char && items[k + 1].c == '/'
                                   : slashAfter;
            const std::uint32_t start = Emit(item.alternatives[a], at, before, after);
            chain = chain == UINT32_MAX
                        ? start
                        : Add(MakeNode(EditorConfigGlob::Node::Split, start, chain));
          }
          at = chain;
          break;
        }
      }
    }
    return at;
  }

  std::uint32_t Add(EditorConfigGlob::Node node) {
    glob_.nodes_.push_back(node);
    return static_cast<std::uint32_t>(glob_.nodes_.size() - 1);
  }

 private:
  bool ParseSet(std::string_view s, std::size_t& i, std::vector<Item>& items) {
    const std::optional<BracketSet> set = ReadBracketSet(s, i, kEditorConfigBrackets);
    if (!set) return false;
    glob_.sets_.push_back(set->bytes);
    Item item = Make(Item::Set);
    item.negate = set->negate;
    item.index = static_cast<std::uint32_t>(glob_.sets_.size() - 1);
    items.push_back(std::move(item));
    i = set->end;
    return true;
  }

  bool ParseBrace(std::string_view s, std::size_t& i, std::vector<Item>& items) {
    const std::size_t close = CloseBrace(s, i);
    if (close == std::string_view::npos) return false;
    const std::string_view body = s.substr(i + 1, close - i - 1);
    const std::vector<std::string_view> parts = SplitCommas(body);
    if (parts.size() >= 2) {
      Item item = Make(Item::Alternatives);
      for (const std::string_view part : parts) item.alternatives.push_back(Parse(part));
      items.push_back(std::move(item));
      i = close + 1;
      return true;
    }
    if (ParseSequence(body, items)) {
      i = close + 1;
      return true;
    }
    // "{a}" is itself, braces included, what lies within read as ever.
    items.push_back(Make(Item::Char, '{'));
    for (Item& inner : Parse(body)) items.push_back(std::move(inner));
    items.push_back(Make(Item::Char, '}'));
    i = close + 1;
    return true;
  }

  bool ParseSequence(std::string_view body, std::vector<Item>& items) {
    std::vector<std::string_view> ends;
    std::size_t at = 0;
    for (;;) {
      const std::size_t dots = body.find("..", at);
      ends.push_back(body.substr(at, dots - at));
      if (dots == std::string_view::npos) break;
      at = dots + 2;
    }
    if (ends.size() != 2 && ends.size() != 3) return false;
    EditorConfigGlob::Sequence seq;
    const bool numbers = IsNumber(ends[0]) && IsNumber(ends[1]);
    const bool letters =
        ends[0].size() == 1 && ends[1].size() == 1 && IsLetter(ends[0][0]) && IsLetter(ends[1][0]);
    if (!numbers && !letters) return false;
    if (ends.size() == 3 && !IsNumber(ends[2])) return false;
    if (numbers) {
      seq.from = ToNumber(ends[0], seq.broken);
      seq.to = ToNumber(ends[1], seq.broken);
      seq.width = std::max(ends[0].size(), ends[1].size());
      seq.padded = Padded(ends[0]) || Padded(ends[1]) || (ends.size() == 3 && Padded(ends[2]));
    } else {
      seq.letters = true;
      seq.from = static_cast<unsigned char>(ends[0][0]);
      seq.to = static_cast<unsigned char>(ends[1][0]);
    }
    if (ends.size() == 3) {
      const std::int64_t step = ToNumber(ends[2], seq.broken);
      seq.step = step < 0 ? -step : step;
      if (seq.step == 0) seq.step = 1;
    }
    glob_.sequences_.push_back(seq);
    Item item = Make(Item::Sequence);
    item.index = static_cast<std::uint32_t>(glob_.sequences_.size() - 1);
    items.push_back(std::move(item));
    return true;
  }

  EditorConfigGlob& glob_;
};

EditorConfigGlob::EditorConfigGlob(std::string_view section) {
  std::string glob;
  const bool noSlash = section.find('/') == std::string_view::npos;
  if (noSlash) {
    glob = "**/";
    glob += section;
  } else {
    glob = section[0] == '/' ? section.substr(1) : section;
  }
  EditorConfigGlobCompiler compiler(*this);
  std::vector<Item> items = compiler.Parse(glob);
  // Without "**" nothing after the "**/" can match a '/'.
  if (noSlash && !std::any_of(items.begin() + 2, items.end(), SpansFolders)) {
    baseNameOnly_ = true;
    items.erase(items.begin(), items.begin() + 2);
    literal_ = Spell(items, anyHead_, literals_);
  }
  const std::uint32_t match = compiler.Add(MakeNode(Node::Match, 0));
  start_ = compiler.Emit(items, match, true, false);
  NoteLastBytes();
}

void EditorConfigGlob::NoteLastBytes() {
  // Whether a node leads to the end without a byte: the end itself, or a
  // choice one of whose ways does. Alternatives chain through `other`, which
  // is followed in a loop, so a long list costs no depth.
  std::vector<std::int8_t> ends(nodes_.size(), -1);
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
  const std::int64_t low = std::min(s.from, s.to);
  const std::int64_t high = std::max(s.from, s.to);
  if (s.letters) {
    // A '\' in the range counts as the empty string.
    if (text.empty()) return low <= '\\' && '\\' <= high && ('\\' - s.from) % s.step == 0;
    const unsigned char c = text[0];
    return text.size() == 1 && c != '\\' && low <= c && c <= high && (c - s.from) % s.step == 0;
  }
  if (!IsNumber(text) || text.size() > 17) return false;
  bool broken = false;
  const std::int64_t v = ToNumber(text, broken);
  if (broken || v < low || v > high || (v - s.from) % s.step != 0) return false;
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string formatted = v < 0 ? "-" + digits : digits;
  if (s.padded && formatted.size() < s.width) {
    const std::string zeros(s.width - formatted.size(), '0');
    formatted = v < 0 ? "-" + zeros + digits : zeros + digits;
  }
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
        return anyHead_ ? relative.size() >= s.size() &&
                              relative.compare(relative.size() - s.size(), s.size(), s) == 0
                        : relative == s;
      });
    }
  }
  MatchMemo::Scope scope(nodes_.size(), relative.size() + 1);
  return Match(scope.Memo(), start_, 0, relative);
}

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
        n = node.other;
        continue;
      case Node::Sequence: {
        const Sequence& s = sequences_[node.other];
        const std::size_t longest = s.letters ? 1 : std::max<std::size_t>(s.width, 20);
        for (std::size_t len = 0; len <= longest && at + len <= m; ++len) {
          if (InSequence(s, text.substr(at, len)) && Match(memo, node.next, at + len, text))
            return true;
        }
        break;
      }
      case Node::Match:
        break;
    }
    memo.SetFailed(n, at);
    return false;
  }
}

}  // namespace lorvex::rules
