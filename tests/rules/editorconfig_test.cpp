// .editorconfig as the EditorConfig core reads and matches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/editorconfig_glob.h"
#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

struct GlobCase {
  const char* section;
  const char* path;  // below the file's folder
  bool matches;
};

TEST(EditorConfigGlob, MatchesAsTheCore) {
  const GlobCase cases[] = {
      {"*", "a/b.c", true},  // no '/': the base name at any depth
      {"*.c", "b.c", true},
      {"*.c", "a/b.c", true},
      {"a/*.c", "a/b.c", true},  // a '/': relative to the file's folder
      {"a/*.c", "x/a/b.c", false},
      {"/*.c", "a/b.c", false},
      {"/*.c", "b.c", true},
      {"a/*", "a/b/c", false},  // '*' stays within a part
      {"a/**", "a/b/c", true},
      {"a/**/c", "a/c", true},  // "/**/" spans no folder too
      {"a/**/c", "a/x/y/c", true},
      {"a**c", "a/x/c", true},      // elsewhere "**" spans anything
      {"a/{**,x}/b", "a/b", true},  // "/**/" spans no folder within braces too
      {"a{/**,x}/b", "a/b", true},
      {"{a/**,b}/c", "a/c", true},
      {"?.c", "ab.c", false},
      {"a?c", "a/c", false},
      {"[a-c].c", "b.c", true},
      {"[!a-c].c", "b.c", false},
      {"[^a-c].c", "d.c", true},
      {"[]a]", "]", true},
      {"[a", "[a", true},        // an unclosed set is a '['
      {"a[/]b", "a[/]b", true},  // a '/' splits the set: "a[" and "]b"
      {"{a,b}.c", "b.c", true},
      {"{a,b}.c", "c.c", false},
      {"{a,{b,c}}.c", "c.c", true},
      {"{,a}b", "b", true},
      {"{x}", "{x}", true},  // one choice: the braces are themselves
      {"{x}", "x", false},
      {"{a,b/c}", "b/c", true},
      {"x{1..3}", "x2", true},
      {"x{1..3}", "x02", false},
      {"x{1..3}", "x4", false},
      {"x{-3..2}", "x-1", true},
      {"x{2..-1}", "x0", true},
      {"x{01..12}", "x05", true},  // padded to the longer end
      {"x{01..12}", "x5", false},
      {"x{1..12..3}", "x7", true},
      {"x{1..12..3}", "x8", false},
      {"x{a..c}", "xb", true},
      {"x{+1..3}", "x{+1..3}", true},  // no sequence: itself
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\{a,b}", "{a,b}", true},
      {"//a", "a", true},  // "//" reads as "/"
      {"a//b", "a/b", true},
      {"A", "a", false},  // case matters
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(EditorConfigGlob(c.section).Matches(c.path), c.matches)
        << "[" << c.section << "] against " << c.path;
  }
}

TEST(EditorConfigGlob, ManyWildcardsOnALongPathAnswer) {
  std::string section;
  for (int i = 0; i < 14; ++i) section += "**a*{x,a}";
  section += "z";
  std::string path;
  for (int i = 0; i < 30; ++i) path += "aa/";
  path += "ay";
  EXPECT_FALSE(EditorConfigGlob(section).Matches(path));
}

struct File {
  const char* folder;
  const char* text;
};

struct LookupCase {
  std::vector<File> files;  // outermost first
  const char* path;
  EndOfLine endOfLine;
  const char* file;
  std::uint64_t line;
};

TEST(EditorConfig, DecidesAsTheCore) {
  using E = EndOfLine;
  const LookupCase cases[] = {
      {{{"/p", "[*]\nend_of_line = lf\n"}}, "/p/a/b.c", E::Lf, "/p/.editorconfig", 2},
      {{{"/p", "[*]\nend_of_line = CRLF\n"}}, "/p/b.c", E::Crlf, "/p/.editorconfig", 2},
      {{{"/p", "[*]\nEnd_Of_Line = Cr\n"}}, "/p/b.c", E::Cr, "/p/.editorconfig", 2},
      // Later sections win; closer files win.
      {{{"/p", "[*]\nend_of_line = lf\n[*.c]\nend_of_line = crlf\n"}},
       "/p/b.c",
       E::Crlf,
       "/p/.editorconfig",
       4},
      {{{"/p", "[*.c]\nend_of_line = crlf\n"}, {"/p/a", "[*]\nend_of_line = lf\n"}},
       "/p/a/b.c",
       E::Lf,
       "/p/a/.editorconfig",
       2},
      // A closer value that is none still wins.
      {{{"/p", "[*]\nend_of_line = lf\n"}, {"/p/a", "[*]\nend_of_line = unset\n"}},
       "/p/a/b.c",
       E::Unspecified,
       "",
       0},
      // root = true hides the files above it.
      {{{"/p", "[*]\nend_of_line = lf\n"}, {"/p/a", "root = true\n[*.x]\nend_of_line = cr\n"}},
       "/p/a/b.c",
       E::Unspecified,
       "",
       0},
      {{{"/p", "[*]\nend_of_line = lf\n"}, {"/p/a", "root = false\n"}},
       "/p/a/b.c",
       E::Lf,
       "/p/.editorconfig",
       2},
      {{{"/p", "[*]\nend_of_line = lf\n"}, {"/p/a", "root = 0\n"}},
       "/p/a/b.c",
       E::Lf,
       "/p/.editorconfig",
       2},
      // root counts only in the preamble.
      {{{"/p", "[*]\nend_of_line = lf\n"}, {"/p/a", "[*]\nroot = true\n"}},
       "/p/a/b.c",
       E::Lf,
       "/p/.editorconfig",
       2},
      // A value that reads as a JSON string is that string, case and all.
      {{{"/p", "[*]\nend_of_line = \"lf\"\n"}}, "/p/b.c", E::Lf, "/p/.editorconfig", 2},
      {{{"/p", "[*]\nend_of_line = \"CR\"\n"}}, "/p/b.c", E::Unspecified, "", 0},
      // No comment after a value; comments on lines of their own.
      {{{"/p", "[*]\nend_of_line = lf # x\n"}}, "/p/b.c", E::Unspecified, "", 0},
      {{{"/p", "; c\n# c\n[*]\n  ; c\nend_of_line = lf\n"}},
       "/p/b.c",
       E::Lf,
       "/p/.editorconfig",
       5},
      // A line the core cannot read ends the file.
      {{{"/p", "[*]\nend_of_line = lf\noops\n[*]\nend_of_line = crlf\n"}},
       "/p/b.c",
       E::Lf,
       "/p/.editorconfig",
       2},
      {{{"/p", "[*] ; c\nend_of_line = lf\n"}}, "/p/b.c", E::Unspecified, "", 0},
      // CR line ends; spaces kept inside a section name.
      {{{"/p", "[*]\rend_of_line = lf\r"}}, "/p/b.c", E::Lf, "/p/.editorconfig", 2},
      {{{"/p", "[ b.c]\nend_of_line = lf\n"}}, "/p/b.c", E::Unspecified, "", 0},
      // Keys that fold to the same: the one first written last decides.
      {{{"/p", "[*]\nend_of_line = lf\nEND_OF_LINE = crlf\nend_of_line = cr\n"}},
       "/p/b.c",
       E::Crlf,
       "/p/.editorconfig",
       3},
      // Keys in the preamble apply to no file.
      {{{"/p", "end_of_line = lf\n"}}, "/p/b.c", E::Unspecified, "", 0},
      {{{"/", "[p/*.c]\nend_of_line = lf\n"}}, "/p/b.c", E::Lf, "/.editorconfig", 2},
  };
  for (const LookupCase& c : cases) {
    EditorConfig editorConfig;
    for (const File& f : c.files) {
      const std::string folder = f.folder;
      editorConfig.Push(folder, f.text,
                        folder == "/" ? "/.editorconfig" : folder + "/.editorconfig");
    }
    const EditorConfigResult r = editorConfig.Lookup(c.path);
    EXPECT_EQ(r.endOfLine, c.endOfLine) << c.path << " under " << c.files.back().text;
    EXPECT_EQ(r.origin.file, c.file) << c.path << " under " << c.files.back().text;
    EXPECT_EQ(r.origin.line, c.line) << c.path << " under " << c.files.back().text;
  }
}

TEST(EditorConfig, TopIsRootFollowsThePreamble) {
  EditorConfig editorConfig;
  editorConfig.Push("/p", "root = true\n", "/p/.editorconfig");
  EXPECT_TRUE(editorConfig.TopIsRoot());
  editorConfig.Push("/p/a", "", "/p/a/.editorconfig");
  EXPECT_FALSE(editorConfig.TopIsRoot());
  editorConfig.Pop();
  EXPECT_TRUE(editorConfig.TopIsRoot());
}

}  // namespace
}  // namespace lorvex::rules

namespace lorvex::rules {
namespace {

// The core has no limit on the length of a section's name, a key or a value.
TEST(EditorConfig, LongNamesAndValuesCount) {
  const std::string name(5000, 'x');
  EditorConfig editorConfig;
  editorConfig.Push("/p",
                    "[" + name + "]\nend_of_line = lf\n" + std::string(60, 'k') + " = " +
                        std::string(300, 'v') + "\n",
                    "/p/.editorconfig");
  EXPECT_EQ(editorConfig.Lookup("/p/" + name).endOfLine, EndOfLine::Lf);
}

}  // namespace
}  // namespace lorvex::rules
