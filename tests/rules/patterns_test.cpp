// --include and --exclude globs.
#include "rules/patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace lorvex::cli {
namespace {

struct Case {
  const char* pattern;
  bool ignoreCase;
  const char* path;
  bool matches;
};

std::string Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(Glob, MatchesAsDocumented) {
  const Case cases[] = {
      {"*.txt", false, "a/b/c.txt", true},  // no '/': the name at any depth
      {"*.txt", false, "a/b/c.TXT", false},
      {"*.txt", true, "a/b/c.TXT", true},
      {"?.c", false, "ab.c", false},
      {"[a-c].c", false, "b.c", true},
      {"[!a-c].c", false, "b.c", false},
      {"[^a-c].c", false, "d.c", true},
      {"[A-C].c", true, "b.c", true},
      {"[a.c", false, "[a.c", true},  // an unclosed set is a '['
      {"src/*.c", false, "src/a.c", true},
      {"src/*.c", false, "x/src/a.c", false},
      {"/src/*.c", false, "src/a.c", true},
      {"./src/", false, "src", true},
      {"src/**/*.c", false, "src/a.c", true},
      {"src/**/*.c", false, "src/x/y/a.c", true},
      {"**/b", false, "a/x/b", true},
      {"a/**", false, "a/x/y", true},
      {"a/*", false, "a/x/y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Glob(c.pattern, c.ignoreCase).Matches(c.path, Name(c.path)), c.matches)
        << c.pattern << " against " << c.path;
  }
}

// Many "**" parts against a deep path that they cannot match: every way of
// spreading the folders over them fails, and the answer must still come.
TEST(Glob, ManyFolderWildcardsOnADeepPathAnswer) {
  std::string pattern;
  for (int i = 0; i < 12; ++i) pattern += "**/a*/";
  pattern += "z";
  std::string path;
  for (int i = 0; i < 25; ++i) path += "aa/";
  path += "y";
  EXPECT_FALSE(Glob(pattern, false).Matches(path, "y"));
  path.back() = 'z';
  EXPECT_TRUE(Glob(pattern, false).Matches(path, "z"));
}

}  // namespace
}  // namespace lorvex::cli
