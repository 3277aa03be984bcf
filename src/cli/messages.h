// The words that lorvex-convert says of a file, whatever the output's form:
// names made printable, why a file is left alone, what a conversion changed,
// why a file failed, and the line that ends a run.
#pragma once

#include <string>

#include "cli/file_result.h"
#include "conversion/stream_conversion.h"
#include "files/replace.h"
#include "rules/repository_rules.h"

namespace lorvex::cli {

// Control bytes as \n, \t, \r or \xHH, so that a name is always one line;
// on POSIX a backslash as \\, so that the escaping can be undone. (A
// Windows name holds no control byte, and its backslashes are separators.)
std::string EscapedName(const std::string& name);

// "file:line" of the rule that set a target; "-" when none did.
std::string RuleName(const rules::Origin& origin);
// "crlf", "lf" or "none".
const char* TargetName(rules::Target target);

// Why the rules leave a file alone: "binary (.gitattributes:3)".
std::string LeftAloneText(const rules::FileRule& rule);

// What -v says of a converted or unchanged file.
std::string ChangeSummary(const TextReport& report, rules::Target target = rules::Target::CrLf);

// Why a binary file is left alone; `head`: its first bytes. A file whose
// signature names its kind is never offered --force, which would ruin it.
std::string BinaryNote(const TextReport& report, const std::string& head);

// Why a file failed.
std::string FailureText(const replace::Failure& failure);

// The line at the end of a run over several files: the counts that are not
// zero.
std::string SummaryText(const RunCounts& counts);

}  // namespace lorvex::cli
