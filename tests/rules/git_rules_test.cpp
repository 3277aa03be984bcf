// .gitattributes and .gitignore by git's precedence, case by case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

struct Level {
  const char* folder;
  const char* text;
};

// A repository's rules files: the top folder's, those of deeper folders from
// the top down, and the one in .git/info.
struct Tree {
  const char* top;
  std::vector<Level> deeper = {};
  const char* info = "";
};

// The text of the deepest rules file, to say which case failed.
std::string Deepest(const Tree& tree) {
  return tree.deeper.empty() ? tree.top : tree.deeper.back().text;
}

// What git decides for a path: text and eol, whether "binary" unset text,
// and the file and line that set text ("" and 0 for none).
struct Decided {
  GitText text;
  GitEol eol;
  bool binary;
  const char* textFile;
  std::uint64_t textLine;
};

struct AttributesCase {
  Tree tree;
  const char* path;
  Decided decided;
};

TEST(GitAttributes, DecidesTextAndEolAsGit) {
  using T = GitText;
  using E = GitEol;
  const AttributesCase cases[] = {
      {{"*.txt text\n"}, "a/b.txt", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      {{"*.txt -text\n"}, "b.txt", {T::Unset, E::Unspecified, false, ".gitattributes", 1}},
      {{"*.txt !text\n"}, "b.txt", {T::Unspecified, E::Unspecified, false, "", 0}},
      {{"* text=auto\n*.sh eol=lf\n"}, "x.sh", {T::Auto, E::Lf, false, ".gitattributes", 1}},
      {{"*.bin binary\n"}, "a.bin", {T::Unset, E::Unspecified, true, ".gitattributes", 1}},
      // Later lines over earlier, and later attributes on a line over earlier.
      {{"* text\n* -text\n"}, "a", {T::Unset, E::Unspecified, false, ".gitattributes", 2}},
      {{"* binary text\n"}, "a", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      {{"* text binary\n"}, "a", {T::Unset, E::Unspecified, true, ".gitattributes", 1}},
      // Deeper files over shallower, info/attributes over all.
      {{"* -text\n", {{"a", "* text\n"}}},
       "a/b",
       {T::Set, E::Unspecified, false, "a/.gitattributes", 1}},
      {{"* -text\n", {{"a", "* text\n"}}, "* eol=crlf\n* text=auto\n"},
       "a/b",
       {T::Auto, E::Crlf, false, ".git/info/attributes", 2}},
      // `!text` in a deeper file takes back a shallower `text`.
      {{"* text\n", {{"a", "b !text\n"}}}, "a/b", {T::Unspecified, E::Unspecified, false, "", 0}},
      // Patterns with a '/' are relative to their file's folder.
      {{"x/*.c text\n", {{"a", "/b.c -text\n"}}},
       "a/b.c",
       {T::Unset, E::Unspecified, false, "a/.gitattributes", 1}},
      {{"x/*.c text\n"}, "a/x/b.c", {T::Unspecified, E::Unspecified, false, "", 0}},
      {{"**/x/*.c text\n"}, "a/x/b.c", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      // A pattern ending in '/' never matches a file, nor what lies below.
      {{"a/ -text\n"}, "a/b", {T::Unspecified, E::Unspecified, false, "", 0}},
      // A negative pattern drops the line.
      {{"* text\n!a -text\n"}, "a", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      {{"\\!a -text\n"}, "!a", {T::Unset, E::Unspecified, false, ".gitattributes", 1}},
      // Quoted patterns, as C strings.
      {{"\"a b\" -text\n\"x\\ty\" text\n"},
       "a b",
       {T::Unset, E::Unspecified, false, ".gitattributes", 1}},
      {{"\"x\\ty\" text\n"}, "x\ty", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      // A bad attribute name drops the whole line.
      {{"* text\n* -text bad~name\n"}, "a", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      // eol=cr is no eol; text=foo is no text.
      {{"* eol=cr text=foo\n"}, "a", {T::Unspecified, E::Unspecified, false, "", 0}},
      // Macros: at the top and in info/attributes only, the highest wins.
      {{"[attr]m -text eol=lf\n* m\n"}, "a", {T::Unset, E::Lf, false, ".gitattributes", 2}},
      {{"* m\n", {{"a", "[attr]m -text\n* m\n"}}},
       "a/b",
       {T::Unspecified, E::Unspecified, false, "", 0}},
      {{"[attr]m -text\n* m\n", {}, "[attr]m text\n"},
       "a",
       {T::Set, E::Unspecified, false, ".gitattributes", 2}},
      {{"[attr]binary eol=crlf\n* binary\n"}, "a", {T::Unspecified, E::Crlf, false, "", 0}},
      {{"* -m\n[attr]m -text\n"}, "a", {T::Unspecified, E::Unspecified, false, "", 0}},
      // git's literal-prefix shortcut: "**" right after it spans folders.
      {{"a**/b text\n"}, "ab/x/b", {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      // Leading blanks, CR LF, a BOM, comments.
      {{"\xEF\xBB\xBF  *.c\ttext\r\n# *.c -text\n"},
       "x.c",
       {T::Set, E::Unspecified, false, ".gitattributes", 1}},
      // Case matters.
      {{"*.TXT -text\n"}, "a.txt", {T::Unspecified, E::Unspecified, false, "", 0}},
  };
  for (const AttributesCase& c : cases) {
    GitAttributes attributes;
    attributes.SetInfoAttributes(c.tree.info, ".git/info/attributes");
    attributes.Push("", c.tree.top, ".gitattributes");
    for (const Level& l : c.tree.deeper) {
      attributes.Push(l.folder, l.text, std::string(l.folder) + "/.gitattributes");
    }
    const GitAttributesResult r = attributes.Lookup(c.path);
    const std::string where = std::string(c.path) + " under " + Deepest(c.tree);
    EXPECT_EQ(r.text, c.decided.text) << where;
    EXPECT_EQ(r.eol, c.decided.eol) << where;
    EXPECT_EQ(r.textUnsetByBinary, c.decided.binary) << where;
    EXPECT_EQ(r.textOrigin.file, c.decided.textFile) << where;
    EXPECT_EQ(r.textOrigin.line, c.decided.textLine) << where;
  }
}

TEST(GitAttributes, PopLeavesTheFolderAbove) {
  GitAttributes attributes;
  attributes.Push("", "* text\n", ".gitattributes");
  attributes.Push("a", "* -text\n", "a/.gitattributes");
  EXPECT_EQ(attributes.Lookup("a/x").text, GitText::Unset);
  attributes.Pop();
  attributes.Push("b", "", "b/.gitattributes");
  EXPECT_EQ(attributes.Lookup("b/x").text, GitText::Set);
}

struct IgnoreCase {
  Tree tree;
  const char* excludes;  // core.excludesFile
  const char* path;
  bool folder;
  bool ignored;
};

TEST(GitIgnore, DecidesAsGit) {
  const IgnoreCase cases[] = {
      {{"*.o\n"}, "", "a/b.o", false, true},
      {{"*.o\n!keep.o\n"}, "", "keep.o", false, false},
      {{"!keep.o\n*.o\n"}, "", "keep.o", false, true},  // the last match decides
      {{"build/\n"}, "", "build", false, false},        // folders only
      {{"build/\n"}, "", "x/build", true, true},
      {{"/build\n"}, "", "x/build", false, false},  // anchored
      {{"a/b\n"}, "", "x/a/b", false, false},       // a middle '/' anchors
      {{"**/a/b\n"}, "", "x/a/b", false, true},
      {{"a/**\n"}, "", "a/x/y", false, true},
      {{"a/**/b\n"}, "", "a/b", false, true},
      {{"\\!a\n\\#b\n"}, "", "!a", false, true},
      {{"\\!a\n\\#b\n"}, "", "#b", false, true},
      {{"#b\n"}, "", "#b", false, false},   // a comment
      {{"a  \n"}, "", "a", false, true},    // trailing spaces go
      {{"a\\ \n"}, "", "a ", false, true},  // an escaped one stays
      {{"a\r\n"}, "", "a", false, true},
      // Deeper over shallower, over info/exclude, over core.excludesFile.
      {{"!*.o\n", {{"x", "*.o\n"}}}, "", "x/a.o", false, true},
      {{"*.o\n", {{"x", "!*.o\n"}}}, "", "x/a.o", false, false},
      {{"!*.o\n", {}, "*.o\n"}, "", "a.o", false, false},
      {{"", {}, "!*.o\n"}, "*.o\n", "a.o", false, false},
      {{""}, "*.o\n", "a.o", false, true},
      // A subfolder's patterns are relative to it.
      {{"", {{"x", "/a\n"}}}, "", "x/a", false, true},
      {{"", {{"x", "y/a\n"}}}, "", "x/y/a", false, true},
      {{"", {{"x", "y/a\n"}}}, "", "x/z/y/a", false, false},
  };
  for (const IgnoreCase& c : cases) {
    GitIgnore ignore;
    ignore.SetExcludesFile(c.excludes, "excludes");
    ignore.SetInfoExclude(c.tree.info, ".git/info/exclude");
    ignore.Push("", c.tree.top, ".gitignore");
    for (const Level& l : c.tree.deeper) ignore.Push(l.folder, l.text, ".gitignore");
    EXPECT_EQ(ignore.IsIgnored(c.path, c.folder), c.ignored)
        << c.path << " under " << Deepest(c.tree);
  }
}

// Git drops an attributes line of 2048 bytes or more, and keeps one shorter.
TEST(GitAttributes, DropsOverlongLines) {
  for (const std::size_t length : {std::size_t{2047}, std::size_t{2048}}) {
    std::string line = "a text";
    while (line.size() + 2 <= length) line += " x";
    line.append(length - line.size(), 'y');
    GitAttributes attributes;
    attributes.Push("", line + "\n", ".gitattributes");
    EXPECT_EQ(attributes.Lookup("a").text, length < 2048 ? GitText::Set : GitText::Unspecified)
        << length;
  }
}

}  // namespace
}  // namespace lorvex::rules
