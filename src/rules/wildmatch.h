// Git's wildmatch, compiled once and matched without backtracking blow-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/byte_set.h"
#include "rules/match_memo.h"

namespace lorvex::rules {

class Wildmatch {
 public:
  // `pathname`: git's WM_PATHNAME, under which '*', '?' and sets never match
  // a '/' and "**" between slashes spans folders.
  Wildmatch(std::string_view pattern, bool pathname);
  Wildmatch() = default;

  bool Matches(std::string_view text) const;

 private:
  enum class Kind : std::uint8_t {
    Literal,
    Any,
    Set,
    Star,         // any run, no '/' under pathname
    StarAny,      // any run, '/' included
    FoldersStar,  // "**/": no folder, or any run then the '/' that follows
    Fail,         // a malformed set: git gives up on the whole match
  };
  struct Token {
    Kind kind;
    char c = 0;
    bool negate = false;
    std::uint32_t set = 0;  // index into sets_
  };
  bool Match(MatchMemo& memo, std::size_t i, std::size_t j, std::string_view text) const;

  std::vector<Token> tokens_;
  std::vector<ByteSet> sets_;
  // The literal bytes that end every match: a path that does not end so is
  // turned away before the search.
  std::string tail_;
  bool pathname_ = false;
};

}  // namespace lorvex::rules
