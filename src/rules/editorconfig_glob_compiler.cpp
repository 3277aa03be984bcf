// Reads a section name into the graph of nodes that EditorConfigGlob
// matches: the name is parsed into items first, braces into choices or
// sequences, then the items are emitted back to front, each node pointing on
// to the next; the constructor also picks the shortcuts the section allows.
#include <algorithm>
#include <optional>

#include "rules/bracket_set.h"
#include "rules/byte_set.h"
#include "rules/editorconfig_glob.h"
#include "rules/editorconfig_numbers.h"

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

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tells whether a number is written with leading zeros, the sign aside: "07" and "-07" are, "0"
// and "-0" are not, since two characters must remain once the sign is gone.
bool Padded(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return s.size() >= 2 && s[0] == '0';
}

// The end of the brace that opens at `open`, or npos.
std::size_t CloseBrace(std::string_view s, std::size_t open) {
  // Nested braces must close first: in "{a,{b,c}}" the depth is 2 from index 3, falls to 1 at
  // index 7 and to 0 at index 8, which is returned. A quoted brace is stepped over and does not
  // count.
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

// Splits at the commas outside nested braces, so "a,{b,c}" gives "a" and "{b,c}". Empty parts are
// kept, and an empty body gives one empty part, so the result has at least one element.
// Backslashes stay in the parts, for Parse to resolve later.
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
  // Caps the product of the alternatives: two braces of eight ways make 64 strings and pass, one
  // more brace of two ways would make 128 and fails. The check comes before the strings are built.
  constexpr std::size_t kMost = 64;
  std::size_t k = 0;
  anyHead = !items.empty() && items[0].kind == Item::Star;
  if (anyHead) k = 1;
  // Starts from one empty string, not from none, so that plain bytes have something to extend and
  // the first brace something to multiply. "*.{sh,bash}" goes from "" to "." and then to ".sh" and
  // ".bash".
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
  // `out` is written on success alone, whereas `anyHead` is already set by the time a glob is
  // refused.
  out = std::move(spelled);
  return true;
}

}  // namespace

class EditorConfigGlobCompiler {
 public:
  explicit EditorConfigGlobCompiler(EditorConfigGlob& glob) : glob_(glob) {}

  // Accepts any input: whatever opens no valid construct becomes a plain byte. ParseSet and
  // ParseBrace move `i` past what they read when they return true and leave it alone when they
  // return false, so the last branch then takes the '[' or '{' itself.
  std::vector<Item> Parse(std::string_view s) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      // A backslash that ends the text has nothing to quote and falls through to the last branch
      // as a plain byte.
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

  // Returns the index of the first node of `items`, or `next` itself when there are none, which is
  // how an empty alternative works. The two flags tell whether a '/' stands just outside `items`,
  // which a "**" at either end cannot see from within.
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
          // Links the ways from last to first, so "{a,b,c}" becomes a Split to a and to a second
          // Split between b and c. Each way is emitted with the same `at`, so all of them go on to
          // what follows the brace. UINT32_MAX means that no way is linked yet.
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

  // Nodes refer to each other by index, not by pointer, because push_back may move the vector's
  // storage.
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

  // Two or more parts make alternatives, even when one looks like a sequence: "{1..3,5}" stands
  // for "1..3" or "5". A single part is tried as a sequence, then taken literally. False comes
  // back for an unclosed brace alone.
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

  // Adds one item and returns true, or returns false with `items` untouched, so that the caller
  // can still read the body as plain text.
  bool ParseSequence(std::string_view body, std::vector<Item>& items) {
    std::vector<std::string_view> ends;
    std::size_t at = 0;
    for (;;) {
      const std::size_t dots = body.find("..", at);
      // Without a further "..", `dots` is npos and the length is clipped to the rest of the body.
      // "1..10..2" gives "1", "10" and "2".
      ends.push_back(body.substr(at, dots - at));
      if (dots == std::string_view::npos) break;
      at = dots + 2;
    }
    if (ends.size() != 2 && ends.size() != 3) return false;
    EditorConfigGlob::Sequence seq;
    const bool numbers = IsSequenceNumber(ends[0]) && IsSequenceNumber(ends[1]);
    const bool letters =
        ends[0].size() == 1 && ends[1].size() == 1 && IsLetter(ends[0][0]) && IsLetter(ends[1][0]);
    if (!numbers && !letters) return false;
    if (ends.size() == 3 && !IsSequenceNumber(ends[2])) return false;
    if (numbers) {
      seq.from = ToSequenceNumber(ends[0], seq.broken);
      seq.to = ToSequenceNumber(ends[1], seq.broken);
      // The width counts a sign and comes from the two ends: "{01..100}" has width 3. A
      // zero-padded step sets `padded` too, but does not widen it.
      seq.width = std::max(ends[0].size(), ends[1].size());
      seq.padded = Padded(ends[0]) || Padded(ends[1]) || (ends.size() == 3 && Padded(ends[2]));
    } else {
      seq.letters = true;
      seq.from = static_cast<unsigned char>(ends[0][0]);
      seq.to = static_cast<unsigned char>(ends[1][0]);
    }
    if (ends.size() == 3) {
      const std::int64_t step = ToSequenceNumber(ends[2], seq.broken);
      // The sign of a step is dropped and 0 becomes 1, so the stored step is at least 1.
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

}  // namespace lorvex::rules
