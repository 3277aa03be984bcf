#include "cli/rules_paths.h"

#include "platform/child_process.h"

namespace lorvex::cli {

void AbsoluteParts(const std::string& path, std::string& root, std::vector<std::string>& parts) {
  std::string full = path;
#ifdef _WIN32
  for (char& c : full) {
    if (c == '\\') c = '/';
  }
  const bool absolute =
      (full.size() >= 3 && full[1] == ':' && full[2] == '/') || full.rfind("//", 0) == 0;
  if (!absolute) {
    const std::string here = CurrentFolderPath();
    // "C:name" and "/name" are relative to a drive: taken from the current one.
    if (full.size() >= 2 && full[1] == ':') full = full.substr(2);
    full = full.rfind('/', 0) == 0 ? here.substr(0, 2) + full : Join(here, full);
  }
  if (full.rfind("//", 0) == 0) {
    root = "//";
    full = full.substr(2);
  } else {
    root = full.substr(0, 3);
    full = full.substr(3);
  }
#else
  if (full.empty() || full[0] != '/') {
    // The program never changes its folder: asked once, not for each name.
    static const std::string here = CurrentFolderPath();
    full = Join(here, full);
  }
  root.assign(1, '/');
#endif
  parts.clear();
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
}

}  // namespace lorvex::cli
