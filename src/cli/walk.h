// Which files an operand names: itself, the matches of a wildcard on
// Windows, or with -r every regular file below a folder, in sorted order.
#pragma once

#include <functional>
#include <string>

#include "cli/report.h"

namespace lorvex::cli {

// Calls `visit` for each file; failures of the operand itself or of a folder
// below it are reported. A link to a folder is never followed, and inside a
// folder anything that is not a regular file, links included, is passed over
// without a word, as are this program's own temporary files.
void ForEachFile(const std::string& operand, bool recursive, Reporter& reporter,
                 const std::function<void(const std::string& path)>& visit);

}  // namespace lorvex::cli
