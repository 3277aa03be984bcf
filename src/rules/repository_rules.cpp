#include "rules/repository_rules.h"

// Placeholder until the matchers land: no rule ever speaks.
namespace lorvex::rules {

struct GitAttributes::Impl {};
GitAttributes::GitAttributes() : impl_(std::make_unique<Impl>()) {}
GitAttributes::~GitAttributes() = default;
GitAttributes::GitAttributes(GitAttributes&&) noexcept = default;
GitAttributes& GitAttributes::operator=(GitAttributes&&) noexcept = default;
void GitAttributes::SetInfoAttributes(std::string_view, std::string) {}
void GitAttributes::Push(std::string_view, std::string_view, std::string) {}
void GitAttributes::Pop() {}
GitAttributesResult GitAttributes::Lookup(std::string_view) const { return {}; }

struct GitIgnore::Impl {};
GitIgnore::GitIgnore() : impl_(std::make_unique<Impl>()) {}
GitIgnore::~GitIgnore() = default;
GitIgnore::GitIgnore(GitIgnore&&) noexcept = default;
GitIgnore& GitIgnore::operator=(GitIgnore&&) noexcept = default;
void GitIgnore::SetExcludesFile(std::string_view, std::string) {}
void GitIgnore::SetInfoExclude(std::string_view, std::string) {}
void GitIgnore::Push(std::string_view, std::string_view, std::string) {}
void GitIgnore::Pop() {}
bool GitIgnore::IsIgnored(std::string_view, bool) const { return false; }

struct EditorConfig::Impl {};
EditorConfig::EditorConfig() : impl_(std::make_unique<Impl>()) {}
EditorConfig::~EditorConfig() = default;
EditorConfig::EditorConfig(EditorConfig&&) noexcept = default;
EditorConfig& EditorConfig::operator=(EditorConfig&&) noexcept = default;
void EditorConfig::Push(std::string_view, std::string_view, std::string) {}
void EditorConfig::Pop() {}
bool EditorConfig::TopIsRoot() const { return false; }
EditorConfigResult EditorConfig::Lookup(std::string_view) const { return {}; }

FileRule Decide(const GitAttributesResult&, const EditorConfigResult&, Target defaultTarget) {
  FileRule rule;
  rule.target = defaultTarget;
  return rule;
}

bool GitNormalizes(const GitAttributesResult&) noexcept { return false; }

}  // namespace lorvex::rules
