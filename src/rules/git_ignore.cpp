#include <utility>

#include "rules/git_pattern.h"
#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

struct IgnoreList {
  std::string base;
  std::vector<GitPattern> patterns;
};

// Git's reading of an ignore file: a BOM skipped, a CR before the LF
// dropped, '#' lines and empty lines skipped, trailing spaces trimmed.
IgnoreList Read(std::string_view base, std::string_view text) {
  IgnoreList list{std::string(base), {}};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    list.patterns.emplace_back(TrimTrailingSpaces(line));
  }
  return list;
}

// The last pattern that matches decides; 0 when none does.
int Decide(const IgnoreList& list, std::string_view path, std::string_view name, bool isFolder) {
  for (auto p = list.patterns.rbegin(); p != list.patterns.rend(); ++p) {
    if (p->MustBeFolder() && !isFolder) continue;
    if (p->Matches(path, name, list.base)) return p->Negative() ? -1 : 1;
  }
  return 0;
}

}  // namespace

struct GitIgnore::Impl {
  IgnoreList excludesFile;
  IgnoreList infoExclude;
  std::vector<IgnoreList> levels;
};

GitIgnore::GitIgnore() : impl_(std::make_unique<Impl>()) {}
GitIgnore::~GitIgnore() = default;
GitIgnore::GitIgnore(GitIgnore&&) noexcept = default;
GitIgnore& GitIgnore::operator=(GitIgnore&&) noexcept = default;

void GitIgnore::SetExcludesFile(std::string_view text, std::string) {
  impl_->excludesFile = Read("", text);
}

void GitIgnore::SetInfoExclude(std::string_view text, std::string) {
  impl_->infoExclude = Read("", text);
}

void GitIgnore::Push(std::string_view folder, std::string_view text, std::string) {
  impl_->levels.push_back(Read(folder, text));
}

void GitIgnore::Pop() {
  if (!impl_->levels.empty()) impl_->levels.pop_back();
}

bool GitIgnore::IsIgnored(std::string_view path, bool isFolder) const {
  // The deepest `.gitignore` first, then `.git/info/exclude`, then
  // `core.excludesFile`: the first that has a matching pattern decides.
  const std::string_view name = GitPattern::BaseName(path);
  for (auto level = impl_->levels.rbegin(); level != impl_->levels.rend(); ++level) {
    if (const int d = Decide(*level, path, name, isFolder)) return d > 0;
  }
  if (const int d = Decide(impl_->infoExclude, path, name, isFolder)) return d > 0;
  return Decide(impl_->excludesFile, path, name, isFolder) > 0;
}

}  // namespace lorvex::rules
