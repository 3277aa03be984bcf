/*
 * Keeps a stack of parsed EditorConfig files and answers which end_of_line applies to a path. Push
 * parses a text through Read into a File of Sections. Lookup walks from the last file pushed to
 * the first, and in each from the last section to the first, and stops at the first section that
 * matches and gives an end_of_line. Folders must therefore be pushed from the outermost inwards. A
 * root file ends the walk. Values are kept as text and interpreted only when they are used.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "rules/editorconfig_glob.h"
#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so the bytes of other UTF-8 characters pass through intact.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A value that reads as a JSON string stands for that string, as the core
// parses every value as JSON first. False when it is no JSON string.
bool JsonString(std::string_view s, std::string& out) {
  // The size check keeps a lone '"' from serving as both the opening and the closing quote.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  out.clear();
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const unsigned char c = s[i];
    if (c == '"' || c < 0x20) return false;
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The last byte is the closing quote, and an escape may not use it up: "lf\" is no string.
    if (++i >= s.size() - 1) return false;
    switch (s[i]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        if (i + 4 >= s.size() - 1) return false;
        unsigned v = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
          const char h = s[i + k];
          v <<= 4;
          if (h >= '0' && h <= '9') v |= h - '0';
          else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
          else return false;
        }
        // Only ASCII can spell a value that counts.
        out.push_back(v < 0x80 ? static_cast<char>(v) : '\x80');
        i += 4;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Whether a JSON number is zero; false when it is no JSON number.
bool JsonZero(std::string_view s, bool& zero) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  zero = true;
  if (s[i] == '0') {
    ++i;
  } else {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') zero = zero && s[i++] == '0';
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') zero = zero && s[i++] == '0';
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  return i == s.size();
}

// `root`'s value counts as the core's JavaScript truth of it.
bool Truthy(std::string_view value) {
  if (value.empty() || value == "false" || value == "\"\"") return false;
  bool zero = false;
  return !(JsonZero(value, zero) && zero);
}

EndOfLine ToEndOfLine(std::string_view raw) {
  std::string value;
  // Only a value that is no JSON string is folded: a bare CRLF counts as crlf, while "CRLF" in
  // quotes keeps its capitals and gives Unspecified.
  if (!JsonString(raw, value)) value = Lower(raw);
  if (value == "lf") return EndOfLine::Lf;
  if (value == "crlf") return EndOfLine::Crlf;
  if (value == "cr") return EndOfLine::Cr;
  return EndOfLine::Unspecified;
}

struct Pair {
  std::string key;  // as written
  std::string value;
  std::uint64_t line = 0;
};

// Once endOfLine is set a Section must be moved, not copied: a move of `pairs` keeps its elements
// in place, while a copy would still point into the old vector.
struct Section {
  EditorConfigGlob glob;
  std::vector<Pair> pairs;
  // The end_of_line the section gives, if any: the last key that folds to
  // it, in the order the keys first appear.
  const Pair* endOfLine = nullptr;
};

struct File {
  std::string folder;  // without a trailing '/', "" for the root
  std::string origin;
  bool root = false;
  std::vector<Section> sections;
};

// Folds the stored key but not the one asked for, so `key` must be given in lower case.
const Pair* Last(const std::vector<Pair>& pairs, std::string_view key) {
  const Pair* found = nullptr;
  for (const Pair& p : pairs) {
    if (Lower(p.key) == key) found = &p;
  }
  return found;
}

// Keys compare as written, and a repeat updates the first entry in place. After End_Of_Line=lf,
// end_of_line=crlf and End_Of_Line=cr the pairs hold cr, then crlf, so Last gives crlf.
void Set(std::vector<Pair>& pairs, std::string_view key, std::string_view value,
         std::uint64_t line) {
  for (Pair& p : pairs) {
    if (p.key == key) {
      p.value = std::string(value);
      p.line = line;
      return;
    }
  }
  pairs.push_back({std::string(key), std::string(value), line});
}

// The core's reading: lines end at LF, CR LF or CR; space and tab trimmed;
// a line it cannot read ends the file there.
File Read(std::string_view folder, std::string_view text, std::string origin) {
  File file;
  // Lookup tests for the '/' after the folder itself, so trailing ones go: "/src/" is kept as
  // "/src", and "/" as "".
  file.folder = std::string(folder);
  while (!file.folder.empty() && file.folder.back() == '/') file.folder.pop_back();
  file.origin = std::move(origin);
  // A UTF-8 byte order mark would otherwise become part of the first key or hide a '[' on the
  // first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Pair> preamble;
  std::uint64_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    // CR LF is one line end; taken as two it would put every later line number off.
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    ++number;
    if (line.empty()) continue;
    if (line[0] == '[') {
      // An empty "[]" or a header without a ']' at its end stops the reading, but what was read
      // before it stays in force.
      if (line.size() < 3 || line.back() != ']') break;
      file.sections.push_back({EditorConfigGlob(line.substr(1, line.size() - 2)), {}, nullptr});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = Trim(line.substr(0, equals));
      if (key.empty()) break;
      // Pairs before the first header go to the preamble, where only root is looked up. An
      // end_of_line there has no effect, nor has a root inside a section.
      Set(file.sections.empty() ? preamble : file.sections.back().pairs, key,
          Trim(line.substr(equals + 1)), number);
      continue;
    }
    // Comes after the test for '=', so "# a=b" has been stored as a pair under the key "# a",
    // which no lookup here asks for.
    if (line[0] == '#' || line[0] == ';') continue;
    break;
  }
  if (const Pair* root = Last(preamble, "root")) file.root = Truthy(root->value);
  // Waits until all pairs are in, as a later push_back could move them and leave the pointer
  // dangling.
  for (Section& s : file.sections) s.endOfLine = Last(s.pairs, "end_of_line");
  return file;
}

}  // namespace

struct EditorConfig::Impl {
  std::vector<File> files;
};

EditorConfig::EditorConfig() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it. A moved-from object
// has no Impl and may only be assigned to or destroyed.
EditorConfig::~EditorConfig() = default;
EditorConfig::EditorConfig(EditorConfig&&) noexcept = default;
EditorConfig& EditorConfig::operator=(EditorConfig&&) noexcept = default;

void EditorConfig::Push(std::string_view folder, std::string_view text, std::string origin) {
  impl_->files.push_back(Read(folder, text, std::move(origin)));
}

void EditorConfig::Pop() {
  if (!impl_->files.empty()) impl_->files.pop_back();
}

bool EditorConfig::TopIsRoot() const { return !impl_->files.empty() && impl_->files.back().root; }

EditorConfigResult EditorConfig::Lookup(std::string_view path) const {
  EditorConfigResult result;
  for (auto file = impl_->files.rbegin(); file != impl_->files.rend(); ++file) {
    const std::string& folder = file->folder;
    // The path must lie below the folder, not just begin with the same bytes: "/src" takes
    // "/src/a.c" as "a.c", but not "/srcs/a.c", whose byte 4 is 's'. For the folder "" the path
    // must begin with '/'.
    if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/') {
      const std::string_view relative = path.substr(folder.size() + 1);
      for (auto s = file->sections.rbegin(); s != file->sections.rend(); ++s) {
        if (s->endOfLine && s->glob.Matches(relative)) {
          // A value that is not understood still ends the search: "end_of_line = unset" gives
          // Unspecified with no origin, and neither earlier sections nor outer files are asked.
          result.endOfLine = ToEndOfLine(s->endOfLine->value);
          if (result.endOfLine != EndOfLine::Unspecified) {
            result.origin = {file->origin, s->endOfLine->line};
          }
          return result;
        }
      }
    }
    // Applies even when no section of the root file matched.
    if (file->root) break;
  }
  return result;
}

}  // namespace lorvex::rules
