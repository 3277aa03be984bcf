// A section name of `.editorconfig`, matched as the EditorConfig core for
// JavaScript matches it: `*` and `?` within a part of the path, `**` across
// parts (and "/**/" over none), sets, `{a,b}` alternatives and `{n1..n2}`
// (or `{a..e}`) sequences, '\' quoting the next character. A name without
// '/' matches the base name at any depth below the file's folder; one with
// '/' the path relative to that folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/byte_set.h"
#include "rules/match_memo.h"

namespace lorvex::rules {

class EditorConfigGlob {
 public:
  explicit EditorConfigGlob(std::string_view section);

  // `relative`: the path below the `.editorconfig`'s folder, "a/b.txt".
  bool Matches(std::string_view relative) const;

  struct Node {
    enum Kind : std::uint8_t {
      Char,
      Any,
      Set,
      Star,
      AnyString,
      Split,
      Sequence,
      Match
    } kind = Match;
    char c = 0;
    bool negate = false;
    std::uint32_t next = 0;
    std::uint32_t other = 0;  // Split: the second way; Set, Sequence: its index
  };
  struct Sequence {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t step = 1;
    std::size_t width = 0;  // padded to this width when `padded`
    bool padded = false;
    bool letters = false;
    bool broken = false;  // too long to count: matches nothing
  };

 private:
  bool Match(MatchMemo& memo, std::uint32_t node, std::size_t at, std::string_view text) const;
  bool InSequence(const Sequence& s, std::string_view text) const;
  // Which bytes a matching path can end with, where the glob's end says:
  // most paths fail a section on their last byte alone.
  void NoteLastBytes();

  std::vector<Node> nodes_;
  std::vector<ByteSet> sets_;
  std::vector<Sequence> sequences_;
  std::uint32_t start_ = 0;
  ByteSet lastBytes_;
  bool knowsLastBytes_ = false;
  // A section with no '/' and no "**" can only match within the last part
  // of a path, so only the base name is matched, without the "**/" before
  // it. Most such sections are names or "*" and a tail ("*.sh",
  // "*.{sh,bash}"): those are matched as the strings they stand for.
  bool baseNameOnly_ = false;
  bool literal_ = false;
  bool anyHead_ = false;  // the strings are tails, after a '*'
  std::vector<std::string> literals_;
  // Builds the nodes, in editorconfig_glob_compiler.cpp.
  friend class EditorConfigGlobCompiler;
};

}  // namespace lorvex::rules
