// The paths the repository's rules are found by: joined with '/' whatever the
// platform, as git and the EditorConfig core name them, and made absolute part
// by part, without "." or "..".
#pragma once

#include <string>
#include <vector>

namespace lorvex::cli {

inline bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// `folder` and `name` joined in `path`, whose buffer a lookup reuses for
// every file a walk meets. An empty folder adds nothing, a folder that ends
// in a separator no second one.
inline void JoinInto(std::string& path, const std::string& folder, const std::string& name) {
  path.assign(folder);
  if (!path.empty() && !IsSeparator(path.back())) path.push_back('/');
  path.append(name);
}

inline std::string Join(const std::string& folder, const std::string& name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  JoinInto(path, folder, name);
  return path;
}

// The path `path` (as the user wrote it) made absolute and without "." or
// "..": the root ("/", "C:/") and the parts below it.
void AbsoluteParts(const std::string& path, std::string& root, std::vector<std::string>& parts);

}  // namespace lorvex::cli
