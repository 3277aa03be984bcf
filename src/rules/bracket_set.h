// A bracket expression of a pattern ("[!a-z]") read into the bytes it
// takes. Git's wildmatch and the EditorConfig core read the same syntax,
// negation by '!' or '^', a ']' first as itself, ranges, '\' quoting and
// "[:alpha:]" classes, and differ in a few details that each names in its
// BracketDialect.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/byte_set.h"

namespace lorvex::rules {

// Each dialect names every detail: none has a default.
struct BracketDialect {
  // Git reads a set as a C string: a NUL byte ends it as the pattern's end
  // does.
  bool nulEnds;
  // The EditorConfig core splits the path at each '/' before it reads sets,
  // so a '/' that begins an item leaves no set.
  bool slashEnds;
  // The EditorConfig core lets a quoted '-' join a range as a bare one does.
  bool quotedDashJoins;
  // Git gives up on "[:name:]" with a name that is no class, where the
  // EditorConfig core reads it as plain bytes.
  bool unknownClassFails;
};

struct BracketSet {
  ByteSet bytes;
  bool negate = false;
  std::size_t end = 0;  // just past the closing ']'
};

// The set whose '[' is at `open`; nothing when the pattern has none there:
// no closing ']', or what the dialect refuses.
std::optional<BracketSet> ReadBracketSet(std::string_view pattern, std::size_t open,
                                         const BracketDialect& dialect);

}  // namespace lorvex::rules
