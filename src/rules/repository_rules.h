// A repository's own rules for a file's line breaks, decided on names and on
// the rules files' texts alone: `.gitattributes` (and `.git/info/attributes`),
// `.gitignore` (and `.git/info/exclude`, `core.excludesFile`) and
// `.editorconfig`. The caller reads the rules files; nothing here makes a
// system call. Each matcher follows its tool's own definition (git's
// wildmatch and precedence, the EditorConfig core's globs), and every match
// takes time polynomial in the pattern and the path.
//
// Paths are '/'-separated. Git paths are relative to the work tree's top
// ("a/b.txt"); EditorConfig paths are absolute ("/home/u/p/a/b.txt"), as its
// core matches them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex::rules {

// Where a rule was written: the rules file as the user would name it, and
// the line, from 1. An empty file: no rule spoke.
struct Origin {
  std::string file;
  std::uint64_t line = 0;
};

// ---- .gitattributes ------------------------------------------------------

enum class GitText { Unspecified, Set, Unset, Auto };
enum class GitEol { Unspecified, Lf, Crlf };

struct GitAttributesResult {
  GitText text = GitText::Unspecified;
  Origin textOrigin;
  // Set by `binary` (which is `-diff -merge -text`), so that a message can
  // say "binary" rather than "-text".
  bool textUnsetByBinary = false;
  GitEol eol = GitEol::Unspecified;
  Origin eolOrigin;
};

// The attributes files that apply to one folder of a walk and those above
// it, as a stack: Push on entering a folder, Pop on leaving it.
class GitAttributes {
 public:
  GitAttributes();
  ~GitAttributes();
  GitAttributes(GitAttributes&&) noexcept;
  GitAttributes& operator=(GitAttributes&&) noexcept;

  // `.git/info/attributes`: above every `.gitattributes`.
  void SetInfoAttributes(std::string_view text, std::string origin);
  // The `.gitattributes` of `folder` ("" for the top, "a/b" below it); a
  // folder without one is pushed with empty text, so that Pop stays paired.
  void Push(std::string_view folder, std::string_view text, std::string origin);
  void Pop();

  // `path` relative to the top; only the levels pushed count.
  GitAttributesResult Lookup(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- .gitignore ----------------------------------------------------------

class GitIgnore {
 public:
  GitIgnore();
  ~GitIgnore();
  GitIgnore(GitIgnore&&) noexcept;
  GitIgnore& operator=(GitIgnore&&) noexcept;

  // `core.excludesFile` (lowest) and `.git/info/exclude` (above it).
  void SetExcludesFile(std::string_view text, std::string origin);
  void SetInfoExclude(std::string_view text, std::string origin);
  // The `.gitignore` of `folder`, as for GitAttributes::Push.
  void Push(std::string_view folder, std::string_view text, std::string origin);
  void Pop();

  // Whether git ignores `path` (relative to the top) by the rules pushed.
  // The caller never asks about what lies inside an ignored folder.
  bool IsIgnored(std::string_view path, bool isFolder) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- .editorconfig -------------------------------------------------------

enum class EndOfLine { Unspecified, Lf, Crlf, Cr };

struct EditorConfigResult {
  EndOfLine endOfLine = EndOfLine::Unspecified;
  Origin origin;
};

class EditorConfig {
 public:
  EditorConfig();
  ~EditorConfig();
  EditorConfig(EditorConfig&&) noexcept;
  EditorConfig& operator=(EditorConfig&&) noexcept;

  // The `.editorconfig` of the absolute folder `folder` ("/" for the root).
  // Push from the outermost folder inwards; a folder without one is pushed
  // with empty text.
  void Push(std::string_view folder, std::string_view text, std::string origin);
  void Pop();
  // True when the innermost pushed file says `root = true`: the caller need
  // read no file further up.
  bool TopIsRoot() const;

  // `path` absolute. Files above the innermost `root = true` do not count.
  EditorConfigResult Lookup(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- the decision --------------------------------------------------------

enum class Target { CrLf, Lf, LeaveAlone };

struct FileRule {
  Target target = Target::CrLf;
  // Empty when no rule spoke and the default target holds.
  Origin origin;
  // For LeaveAlone: what the rule says, "binary", "-text", "text unset" or
  // "end_of_line = cr".
  std::string why;
};

// `.gitattributes` wins where both speak: `binary`, `-text` or `text` unset
// leave the file alone, `eol=` gives its target; `text`, `text=auto` or
// nothing leave the word to `.editorconfig`, then to `defaultTarget`.
FileRule Decide(const GitAttributesResult& git, const EditorConfigResult& editorConfig,
                Target defaultTarget);

// Git stores the path normalized to LF and writes its breaks at checkout:
// `text` set, `eol` set, or `text=auto` (the caller adds "and is text").
bool GitNormalizes(const GitAttributesResult& git) noexcept;

}  // namespace lorvex::rules
