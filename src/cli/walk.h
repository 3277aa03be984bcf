// Which files an operand names: itself, the matches of a wildcard on
// Windows, or with -r every regular file below a folder, in sorted order.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "cli/report.h"
#include "platform/folder.h"

namespace lorvex::cli {

class Walk {
 public:
  // `tidy`: remove what interrupted runs left in the folders met (not for
  // --check and --info, which change nothing).
  Walk(bool recursive, bool tidy, Reporter& reporter) noexcept
      : recursive_(recursive), tidy_(tidy), reporter_(reporter) {}

  // Calls `visit` for each file; failures of the operand itself or of a
  // folder below it are reported. A link to a folder is never followed, and
  // inside a folder anything that is not a regular file, links included, is
  // passed over without a word, as are this program's own temporary files.
  void ForEachFile(const std::string& operand,
                   const std::function<void(const replace::FileRef& file)>& visit);

 private:
  void WalkFolder(replace::Folder& folder,
                  const std::function<void(const replace::FileRef& file)>& visit);
  void Tidy(replace::Folder& folder);

  bool recursive_;
  bool tidy_;
  Reporter& reporter_;
  std::set<std::string> tidied_;  // the folders of named files
};

}  // namespace lorvex::cli
