// rules/: which names a walk takes, decided on names alone; no system call.
//
// --include and --exclude: which entries of a folder walk are taken.
#pragma once

#include <string>
#include <vector>

namespace lorvex::cli {

// One glob. `*` and `?` never match a '/', `[...]` is a set (`[!...]` or
// `[^...]` its complement, `a-z` a range), and `**` as a whole part of the
// path matches any number of folders. A pattern without '/' is matched
// against an entry's name, at any depth; one with '/' against its path
// relative to the folder named on the command line.
class Glob {
 public:
  Glob(std::string pattern, bool ignoreCase);
  bool Matches(const std::string& relativePath, const std::string& name) const;

 private:
  std::string pattern_;
  std::vector<std::string> parts_;
  bool ignoreCase_;
  bool wholePath_;
};

class Patterns {
 public:
  void Include(const std::string& pattern, bool ignoreCase);
  void Exclude(const std::string& pattern, bool ignoreCase);

  // A folder is entered unless an exclude matches it.
  bool EntersFolder(const std::string& relativePath, const std::string& name) const;
  // A file is taken unless an exclude matches it, and, when there are
  // includes, only if one of them does.
  bool TakesFile(const std::string& relativePath, const std::string& name) const;

 private:
  std::vector<Glob> includes_;
  std::vector<Glob> excludes_;
};

// Folders of version control, which a walk never enters: their files are
// not text of the user's to convert.
bool IsVersionControlFolder(const std::string& name);

}  // namespace lorvex::cli
