/*
 * Parses the text of git attribute files into levels of lines and works out what `text` and `eol`
 * come to for one path. Attribute names are interned as small numbers, which index both the macro
 * table and the slots of a lookup. Levels form a stack: the top folder has to be pushed first and
 * deeper ones after it, since a lookup walks from the back and macros are taken from the front. A
 * lookup goes from the highest rule down, expands macros as it meets them and stops once both
 * attributes are known.
 */
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "rules/git_pattern.h"
#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

// With '\r' among the blanks, the CR of a CRLF line end separates words and does not stick to the
// last attribute.
constexpr std::string_view kBlank = " \t\r\n";
// Git ignores a line this long or longer.
constexpr std::size_t kMaxLine = 2048;

// What a line says of one attribute.
struct State {
  // Written as "text", "-text", "!text" and "text=auto", in this order.
  enum Kind : std::uint8_t { True, False, Unset, Value } kind;
  std::uint32_t attribute;
  std::string value;
};

struct Line {
  std::optional<GitPattern> pattern;  // none: a macro's definition
  std::uint32_t macro = 0;            // the attribute it defines
  std::vector<State> states;
  std::uint64_t number = 0;
};

struct Level {
  std::string base;
  std::string origin;
  std::vector<Line> lines;
};

bool ValidName(std::string_view name) {
  if (name.empty() || name[0] == '-') return false;
  for (const char c : name) {
    if (!(c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
          (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

// Git's C-style quoting of a pattern; false when it is not well formed, and
// the pattern is then taken as it stands.
bool Unquote(std::string_view text, std::string& out, std::size_t& end) {
  // Expects text[0] to be the opening quote, hence the start at 1. On success `end` is the index
  // just past the closing quote; on failure `out` may hold a partial result.
  out.clear();
  std::size_t i = 1;
  for (;;) {
    if (i >= text.size()) return false;
    const char c = text[i++];
    if (c == '"') {
      end = i;
      return true;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i >= text.size()) return false;
    char e = text[i++];
    switch (e) {
      case 'a':
        e = '\a';
        break;
      case 'b':
        e = '\b';
        break;
      case 'f':
        e = '\f';
        break;
      case 'n':
        e = '\n';
        break;
      case 'r':
        e = '\r';
        break;
      case 't':
        e = '\t';
        break;
      case 'v':
        e = '\v';
        break;
      case '\\':
      case '"':
        break;
      case '0':
      case '1':
      case '2':
      case '3': {
        // Three octal digits make one byte: "\101" is 1, 0, 1, so 64 + 0 + 1 = 65, 'A'. A first
        // digit of at most 3 keeps the value within 255.
        if (i + 2 > text.size()) return false;
        const char a = text[i];
        const char b = text[i + 1];
        if (a < '0' || a > '7' || b < '0' || b > '7') return false;
        e = static_cast<char>(((e - '0') << 6) | ((a - '0') << 3) | (b - '0'));
        i += 2;
        break;
      }
      default:
        return false;
    }
    out.push_back(e);
  }
}

}  // namespace

struct GitAttributes::Impl {
  // Has to be declared before `text`, `eol` and `binary`, whose initializers already insert into
  // it.
  std::unordered_map<std::string, std::uint32_t> names;
  std::uint32_t text = Intern("text");
  std::uint32_t eol = Intern("eol");
  std::uint32_t binary = Intern("binary");
  Level builtin;
  std::optional<Level> info;
  std::vector<Level> levels;
  // By attribute, the macro's definition that counts: info/attributes, then
  // the top's `.gitattributes`, then git's own `binary`; later lines first.
  std::vector<const Line*> macros;

  void CollectMacros() {
    // Starting afresh drops pointers into a level that was replaced or popped. The table covers
    // the names known now; names interned later lie beyond its end until the next call.
    macros.assign(names.size(), nullptr);
    auto collect = [&](const Level& level) {
      for (auto line = level.lines.rbegin(); line != level.lines.rend(); ++line) {
        if (!line->pattern && !macros[line->macro]) macros[line->macro] = &*line;
      }
    };
    if (info) collect(*info);
    if (!levels.empty() && levels.front().base.empty()) collect(levels.front());
    collect(builtin);
  }

  // Git's own macro goes through the same reader as any other line. This level supplies a macro
  // only; Lookup does not match paths against it.
  Impl() { builtin = Read("", "[attr]binary -diff -merge -text", "", true); }

  std::uint32_t Intern(std::string_view name) {
    const auto [it, added] =
        names.emplace(std::string(name), static_cast<std::uint32_t>(names.size()));
    return it->second;
  }

  // Git's reading of one line: any attribute git would reject drops the line.
  std::optional<Line> ReadLine(std::string_view line, bool macroAllowed) {
    if (line.size() >= kMaxLine) return std::nullopt;
    std::size_t at = line.find_first_not_of(kBlank);
    if (at == std::string_view::npos || line[at] == '#') return std::nullopt;
    line.remove_prefix(at);
    Line result;
    std::string unquoted;
    std::string_view name;
    std::string_view states;
    std::size_t end = 0;
    if (line[0] == '"' && Unquote(line, unquoted, end)) {
      name = unquoted;
      states = line.substr(end);
    } else {
      const std::size_t len = std::min(line.find_first_of(kBlank), line.size());
      // With no blank in the line, find_first_of gives npos and the min above turns that into the
      // whole line: a pattern with no attributes.
      name = line.substr(0, len);
      states = line.substr(len);
    }
    const std::size_t skip = std::min(states.find_first_not_of(kBlank), states.size());
    states.remove_prefix(skip);
    constexpr std::string_view kMacro = "[attr]";
    // The name must be longer than the prefix, so a bare "[attr]" is read as a pattern.
    if (name.size() > kMacro.size() && name.substr(0, kMacro.size()) == kMacro) {
      if (!macroAllowed) return std::nullopt;
      const std::string_view macro = name.substr(kMacro.size());
      if (!ValidName(macro)) return std::nullopt;
      result.macro = Intern(macro);
    } else {
      GitPattern pattern(name);
      // Git refuses a negative pattern in attributes.
      if (pattern.Negative()) return std::nullopt;
      result.pattern.emplace(std::move(pattern));
    }
    while (!states.empty()) {
      const std::size_t word = std::min(states.find_first_of(kBlank), states.size());
      std::string_view token = states.substr(0, word);
      states.remove_prefix(word);
      states.remove_prefix(std::min(states.find_first_not_of(kBlank), states.size()));
      const std::size_t equals = token.find('=');
      std::string_view attrName = token.substr(0, equals);
      State state{State::True, 0, {}};
      // A '-' or '!' outweighs a '=': "-text=x" is False and its value is dropped. "text=" is a
      // Value with an empty string.
      if (!attrName.empty() && (attrName[0] == '-' || attrName[0] == '!')) {
        state.kind = attrName[0] == '-' ? State::False : State::Unset;
        attrName.remove_prefix(1);
      } else if (equals != std::string_view::npos) {
        state.kind = State::Value;
        state.value = std::string(token.substr(equals + 1));
      }
      if (!ValidName(attrName) || attrName.substr(0, 8) == "builtin_") return std::nullopt;
      state.attribute = Intern(attrName);
      result.states.push_back(std::move(state));
    }
    return result;
  }

  Level Read(std::string_view base, std::string_view text, std::string origin, bool macroAllowed) {
    Level level{std::string(base), std::move(origin), {}};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::uint64_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(at, end - at);
      at = end + 1;
      // Counts skipped lines as well, so the number stored with a rule is its 1-based place in the
      // text.
      ++number;
      if (auto read = ReadLine(line, macroAllowed)) {
        read->number = number;
        level.lines.push_back(std::move(*read));
      }
    }
    return level;
  }
};

namespace {

// One lookup's attributes: each takes the first value found, from the
// highest rule down, as git's own fill does.
struct Filling {
  struct Slot {
    bool known = false;
    const State* state = nullptr;
    const Level* level = nullptr;
    const Line* line = nullptr;
    // The attribute whose macro gave this state, or UINT32_MAX when the matching line names it
    // directly. With nested macros it is the innermost one.
    std::uint32_t viaMacro = UINT32_MAX;
  };
  std::vector<Slot> slots;
  const std::vector<const Line*>* macros = nullptr;  // by attribute: its definition
  std::size_t wanted = 2;                            // text and eol still unknown
  std::uint32_t text = 0;
  std::uint32_t eol = 0;

  // Goes through the states from the last to the first, so in "text -text" the False wins.
  // `matched` is handed down unchanged through macros, so the reported origin is the line that
  // matched the path, not the macro's definition.
  void Fill(const Line& from, const Level& level, const Line& matched, std::uint32_t viaMacro) {
    for (auto s = from.states.rbegin(); s != from.states.rend() && wanted > 0; ++s) {
      Slot& slot = slots[s->attribute];
      if (slot.known) continue;
      // The slot is marked before the macro is expanded: a macro that names itself, directly or
      // through another, finds its slot known and the recursion ends.
      slot = {true, &*s, &level, &matched, viaMacro};
      if (s->attribute == text || s->attribute == eol) --wanted;
      const Line* macro = s->attribute < macros->size() ? (*macros)[s->attribute] : nullptr;
      // A macro expands when it is set to True; "-binary" or "!binary" settles `binary` itself and
      // leaves `text` to lower rules.
      if (macro && s->kind == State::True) Fill(*macro, level, matched, s->attribute);
    }
  }
};

}  // namespace

GitAttributes::GitAttributes() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as deleting it requires.
GitAttributes::~GitAttributes() = default;
GitAttributes::GitAttributes(GitAttributes&&) noexcept = default;
GitAttributes& GitAttributes::operator=(GitAttributes&&) noexcept = default;

void GitAttributes::SetInfoAttributes(std::string_view text, std::string origin) {
  impl_->info = impl_->Read("", text, std::move(origin), true);
  impl_->CollectMacros();
}

void GitAttributes::Push(std::string_view folder, std::string_view text, std::string origin) {
  // Macros may be defined only at the top.
  impl_->levels.push_back(impl_->Read(folder, text, std::move(origin), folder.empty()));
  // Later pushes cannot change the macros, which come from the front level alone. The pointers in
  // the table survive growth of `levels`, because a moved Level keeps the storage of its lines.
  if (impl_->levels.size() == 1) impl_->CollectMacros();
}

void GitAttributes::Pop() {
  if (impl_->levels.empty()) return;
  impl_->levels.pop_back();
  if (impl_->levels.empty()) impl_->CollectMacros();
}

GitAttributesResult GitAttributes::Lookup(std::string_view path) const {
  const Impl& impl = *impl_;
  // Reused from call to call to save allocating the slots, with one copy per thread. Every field
  // must be set again before use, as the pointers of the previous lookup may be stale.
  thread_local Filling filling;
  filling.slots.assign(impl.names.size(), {});
  filling.macros = &impl.macros;
  filling.wanted = 2;
  filling.text = impl.text;
  filling.eol = impl.eol;

  const std::string_view name = GitPattern::BaseName(path);
  auto visit = [&](const Level& level) {
    for (auto line = level.lines.rbegin(); line != level.lines.rend() && filling.wanted > 0;
         ++line) {
      // Skips macro definitions, which have no pattern, and patterns for folders, since `path` is
      // taken to be a file.
      if (!line->pattern || line->pattern->MustBeFolder()) continue;
      if (line->pattern->Matches(path, name, level.base)) {
        filling.Fill(*line, level, *line, UINT32_MAX);
      }
    }
  };
  // The order of precedence: `.git/info/attributes`, then the deepest
  // `.gitattributes` up to the top's.
  if (impl.info) visit(*impl.info);
  for (auto level = impl.levels.rbegin(); level != impl.levels.rend() && filling.wanted > 0;
       ++level) {
    visit(*level);
  }

  GitAttributesResult result;
  const auto& textSlot = filling.slots[impl.text];
  if (textSlot.known) {
    switch (textSlot.state->kind) {
      case State::True:
        result.text = GitText::Set;
        break;
      case State::False:
        result.text = GitText::Unset;
        break;
      case State::Unset:
        // "!text" fills the slot like any other state, so it hides the rules below it although the
        // outcome is Unspecified.
        result.text = GitText::Unspecified;
        break;
      case State::Value:
        result.text = textSlot.state->value == "auto" ? GitText::Auto : GitText::Unspecified;
        break;
    }
    if (result.text != GitText::Unspecified) {
      result.textOrigin = {textSlot.level->origin, textSlot.line->number};
    }
    // Tells "binary" from a plain "-text": both give Unset, but the first was filled in through
    // the macro.
    result.textUnsetByBinary = result.text == GitText::Unset && textSlot.viaMacro == impl.binary;
  }
  const auto& eolSlot = filling.slots[impl.eol];
  // A bare "eol", "-eol" or a value other than these two leaves the result's default, yet still
  // hides lower rules.
  if (eolSlot.known && eolSlot.state->kind == State::Value) {
    if (eolSlot.state->value == "lf") result.eol = GitEol::Lf;
    if (eolSlot.state->value == "crlf") result.eol = GitEol::Crlf;
    if (result.eol != GitEol::Unspecified) {
      result.eolOrigin = {eolSlot.level->origin, eolSlot.line->number};
    }
  }
  return result;
}

}  // namespace lorvex::rules
