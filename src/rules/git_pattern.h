// One path pattern of `.gitignore` or `.gitattributes`, read and matched as
// git reads and matches it (its literal prefix and "*literal" shortcuts
// included, since they decide where "**" counts as a folder wildcard).
#pragma once

#include <string>
#include <string_view>

#include "rules/wildmatch.h"

namespace lorvex::rules {

class GitPattern {
 public:
  explicit GitPattern(std::string_view text);

  bool Negative() const { return negative_; }
  bool MustBeFolder() const { return mustBeFolder_; }

  // `path` relative to the top, `base` the folder of the rules file ("" for
  // the top), without a trailing '/'.
  // `name`: the base name of `path`, found once for all patterns.
  bool Matches(std::string_view path, std::string_view name, std::string_view base) const;

  static std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  }

 private:
  std::string pattern_;
  std::size_t prefix_ = 0;
  bool negative_ = false;
  bool mustBeFolder_ = false;
  bool noFolder_ = false;
  bool endsWith_ = false;
  Wildmatch basename_;  // noFolder_
  Wildmatch rest_;      // the pattern after its literal prefix, for a path
};

// Git's trimming of a line's trailing spaces: an escaped space stays.
std::string_view TrimTrailingSpaces(std::string_view line);

}  // namespace lorvex::rules
