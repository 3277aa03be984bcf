// --files0-from: the names to convert, each ended by a NUL byte, from a file
// or standard input, as git ls-files -z and find -print0 write them.
#pragma once

#include <functional>
#include <string>

#include "cli/reporter.h"

namespace lorvex::cli {

// Calls `each` with every name as it is read, the last one also when no
// NUL ends it. An empty name, and a list that cannot be read, are told.
void ForEachListedName(const std::string& list, Reporter& reporter,
                       const std::function<void(const std::string& name)>& each);

}  // namespace lorvex::cli
