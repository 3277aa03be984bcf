// --check --staged: what git's index holds, read through git itself
// (git ls-files, git cat-file), judged by each path's rules.
#pragma once

#include <string>
#include <vector>

#include "cli/reporter.h"
#include "cli/repository.h"
#include "cli/run.h"

namespace lorvex::cli {

// `paths`: git's pathspecs; none for the whole index.
void CheckStaged(const std::vector<std::string>& paths, RepositoryRules& rules, Run& run,
                 Reporter& reporter);

}  // namespace lorvex::cli
