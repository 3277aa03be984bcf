// Git's wildmatch, case by case as git answers them.
#include "rules/wildmatch.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvex::rules {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool pathname;
  bool matches;
};

TEST(Wildmatch, MatchesAsGitDoes) {
  const Case cases[] = {
      {"foo", "foo", true, true},
      {"foo", "bar", true, false},
      {"???", "foo", true, true},
      {"*f", "foo", true, false},
      {"*", "", true, true},
      {"f*", "foo/bar", true, false},  // '*' stops at '/'
      {"f*", "foo/bar", false, true},  // but not without pathname
      {"f?o", "f/o", true, false},
      {"f[/]o", "f/o", true, false},  // nor does a set
      {"foo/*", "foo/bar", true, true},
      {"**/foo", "foo", true, true},  // "**/" spans no folder too
      {"**/foo", "a/b/foo", true, true},
      {"**/foo", "xfoo", true, false},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a/**/b", "a/xb", true, false},
      {"a/**", "a/x/y", true, true},
      {"a/**", "a", true, false},
      {"a**b", "a/b", true, false},  // not between slashes: a plain '*'
      {"a**b", "axxb", true, true},
      {"**", "a/b/c", true, true},
      {"a/**\\/b", "a/x/b", true, true},
      {"a/**\\/b", "a/b", true, false},  // an escaped '/' spans at least one
      {"[a-c]x", "bx", true, true},
      {"[!a-c]x", "bx", true, false},
      {"[^a-c]x", "dx", true, true},
      {"[]a]", "]", true, true},  // ']' first is itself
      {"[a-]", "-", true, true},
      {"[[:digit:]]", "7", true, true},
      {"[[:digit:]]", "a", true, false},
      {"[[:nope:]]", "a", true, false},  // an unknown class matches nothing
      {"[[:x]", "[", true, true},        // no ":]": '[' is itself
      {"[a", "[a", true, false},         // an unclosed set matches nothing
      {"a\\", "a", true, false},         // nor does a '\' at the end
      {"\\*", "*", true, true},
      {"\\*", "x", true, false},
      {"\\!a", "!a", true, true},
      {"[\\]]", "]", true, true},
      {"*a*b*c*d*e*f*g*h*i*j*k*l*m*n*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       true, false},
      {"**/**/**/**/**/**/**/**/**/**/**/**/z",
       "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/y", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wildmatch(c.pattern, c.pathname).Matches(c.text), c.matches)
        << c.pattern << " against " << c.text << (c.pathname ? " (pathname)" : "");
  }
}

}  // namespace
}  // namespace lorvex::rules
