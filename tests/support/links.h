// Symbolic links and junctions for the Windows tests. Wine 8 makes none of
// its own (CreateSymbolicLinkW answers success and makes nothing, and no
// junction can be set), so under Wine they are Linux links, made on the
// Linux side, which Wine shows as links: a link to a folder as a reparse
// point, a link to a file as the file itself.
#pragma once

#include <string>
#include <vector>

namespace lorvex::test {

bool UnderWine();

// Makes `link` lead to `target` (full paths); false when the system would
// not. Under Wine a junction is a link to a folder.
bool MakeFileLink(const std::string& link, const std::string& target);
bool MakeFolderLink(const std::string& link, const std::string& target);
bool MakeJunction(const std::string& link, const std::string& target);
// Removes the link itself, never what it leads to.
void RemoveLink(const std::string& link);

// The links a test made, removed at its end before its scratch folder, so
// that the folder's removal never follows one.
class Links {
 public:
  Links() = default;
  ~Links();
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;

  bool File(const std::string& link, const std::string& target);
  bool Folder(const std::string& link, const std::string& target);
  bool Junction(const std::string& link, const std::string& target);

 private:
  std::vector<std::string> made_;
};

}  // namespace lorvex::test
