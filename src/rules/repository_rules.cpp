/*
 * Turns the results of the git attributes and EditorConfig lookups into one target, with the rule
 * that gave it.
 */
#include "rules/repository_rules.h"

namespace lorvex::rules {

FileRule Decide(const GitAttributesResult& git, const EditorConfigResult& editorConfig,
                Target defaultTarget) {
  FileRule rule;
  rule.target = defaultTarget;
  // Tested before `eol`, so "-text eol=crlf" still leaves the file alone.
  if (git.text == GitText::Unset) {
    rule.target = Target::LeaveAlone;
    rule.origin = git.textOrigin;
    rule.why = git.textUnsetByBinary ? "binary" : "-text";
    return rule;
  }
  // As git: `eol` counts unless the file is binary to it.
  if (git.eol != GitEol::Unspecified) {
    rule.target = git.eol == GitEol::Crlf ? Target::CrLf : Target::Lf;
    rule.origin = git.eolOrigin;
    return rule;
  }
  // Reached also when `text` is set or auto without `eol`. If nothing speaks here either, origin
  // and why stay empty, even when the default is LeaveAlone.
  switch (editorConfig.endOfLine) {
    case EndOfLine::Unspecified: break;
    case EndOfLine::Lf:
      rule.target = Target::Lf;
      rule.origin = editorConfig.origin;
      break;
    case EndOfLine::Crlf:
      rule.target = Target::CrLf;
      rule.origin = editorConfig.origin;
      break;
    // Target has no value for CR breaks, so such a file is left as it is.
    case EndOfLine::Cr:
      rule.target = Target::LeaveAlone;
      rule.origin = editorConfig.origin;
      rule.why = "end_of_line = cr";
      break;
  }
  return rule;
}

bool GitNormalizes(const GitAttributesResult& git) noexcept {
  // An unset `text` outweighs any `eol`, as in Decide.
  if (git.text == GitText::Unset) return false;
  return git.text == GitText::Set || git.text == GitText::Auto || git.eol != GitEol::Unspecified;
}

}  // namespace lorvex::rules
