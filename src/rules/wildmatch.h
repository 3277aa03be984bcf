// Git's wildmatch, compiled once and matched without backtracking blow-up.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rules/byte_set.h"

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
  bool Match(std::size_t i, std::size_t j, std::string_view text) const;

  std::vector<Token> tokens_;
  std::vector<ByteSet> sets_;
  bool pathname_ = false;
};

}  // namespace lorvex::rules
