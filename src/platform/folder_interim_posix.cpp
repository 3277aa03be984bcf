// Folders by their paths, as the walk has always reached them here; the
// lock timeout is not used yet.
#include "platform/folder.h"

namespace lorvex::replace {
namespace {

// Reaches folders by path alone and holds no descriptor, so every call looks the path up anew.
// OpenChild examines the entry first and opens only a real folder; a link to a folder is passed
// over, which keeps a walk from following it.
class PathFolder final : public Folder {
 public:
  explicit PathFolder(std::string path) : Folder(std::move(path)) {}
  Failure List(std::vector<FolderEntry>& entries) override { return ListFolder(Path(), entries); }
  std::unique_ptr<Folder> OpenChild(const std::string& name, Failure& failure) override {
    const std::string path = JoinPath(Path(), name);
    EntryKind kind;
    if ((failure = Examine(path, kind))) return nullptr;
    if (kind != EntryKind::Folder) {
      failure = Failure::Of(Refusal::PassedOver);
      return nullptr;
    }
    return std::make_unique<PathFolder>(path);
  }
};

}  // namespace

std::unique_ptr<Folder> Folder::Open(const std::string& path, Failure& failure) {
  // Nothing is looked up yet: a missing folder shows only when List is called.
  failure = {};
  return std::make_unique<PathFolder>(path);
}

std::unique_ptr<Folder> OpenFolderHolding(const std::string& path, Failure& failure) {
  // The slash is kept, so "/b" gives "/" and not an empty path; "b" gives ".".
  const std::size_t slash = path.rfind('/');
  return Folder::Open(slash == std::string::npos ? "." : path.substr(0, slash + 1), failure);
}

Failure RemoveStaleTemporaries(Folder&, std::vector<std::string>&) { return {}; }

void SetLockTimeout(std::chrono::milliseconds) {}

}  // namespace lorvex::replace
