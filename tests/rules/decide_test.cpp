// What a file's target is once each rules file has spoken.
#include <gtest/gtest.h>

#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

struct Case {
  GitText text;
  GitEol eol;
  bool binary;
  EndOfLine endOfLine;
  Target defaultTarget;
  Target target;
  const char* originFile;
  const char* why;
  bool normalizes;
};

TEST(Decide, GitFirstThenEditorConfigThenTheDefault) {
  using T = GitText;
  using G = GitEol;
  using E = EndOfLine;
  const Case cases[] = {
      {T::Unspecified, G::Unspecified, false, E::Unspecified, Target::CrLf, Target::CrLf, "", "",
       false},
      {T::Unspecified, G::Unspecified, false, E::Unspecified, Target::Lf, Target::Lf, "", "",
       false},
      {T::Unset, G::Unspecified, true, E::Lf, Target::CrLf, Target::LeaveAlone, "attrs", "binary",
       false},
      {T::Unset, G::Crlf, false, E::Lf, Target::CrLf, Target::LeaveAlone, "attrs", "-text",
       false},  // git takes no eol of a file it holds binary
      {T::Set, G::Lf, false, E::Crlf, Target::CrLf, Target::Lf, "eol", "", true},
      {T::Unspecified, G::Crlf, false, E::Lf, Target::Lf, Target::CrLf, "eol", "", true},
      {T::Auto, G::Unspecified, false, E::Lf, Target::CrLf, Target::Lf, "ec", "", true},
      {T::Set, G::Unspecified, false, E::Unspecified, Target::Lf, Target::Lf, "", "", true},
      {T::Unspecified, G::Unspecified, false, E::Crlf, Target::Lf, Target::CrLf, "ec", "", false},
      {T::Unspecified, G::Unspecified, false, E::Cr, Target::CrLf, Target::LeaveAlone, "ec",
       "end_of_line = cr", false},
  };
  for (const Case& c : cases) {
    GitAttributesResult git;
    git.text = c.text;
    git.textUnsetByBinary = c.binary;
    if (c.text != T::Unspecified) git.textOrigin = {"attrs", 1};
    git.eol = c.eol;
    if (c.eol != G::Unspecified) git.eolOrigin = {"eol", 2};
    EditorConfigResult editorConfig;
    editorConfig.endOfLine = c.endOfLine;
    if (c.endOfLine != E::Unspecified) editorConfig.origin = {"ec", 3};
    const FileRule rule = Decide(git, editorConfig, c.defaultTarget);
    const int index = static_cast<int>(&c - cases);
    EXPECT_EQ(rule.target, c.target) << "case " << index;
    EXPECT_EQ(rule.origin.file, c.originFile) << "case " << index;
    EXPECT_EQ(rule.why, c.why) << "case " << index;
    EXPECT_EQ(GitNormalizes(git), c.normalizes) << "case " << index;
  }
}

}  // namespace
}  // namespace lorvex::rules
