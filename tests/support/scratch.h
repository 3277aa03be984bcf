// Scratch folders and byte-exact file fixtures. Paths are byte strings in the
// ANSI code page, as the program sees them.
#pragma once

#include <string>
#include <vector>

namespace lorvex::test {

// A fresh folder that is removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  explicit ScratchDir(const std::string& parent);  // inside a given folder
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }  // ends with a separator
  std::string operator/(const std::string& name) const { return path_ + name; }
  std::vector<std::string> Names() const;  // sorted entry names

 private:
  std::string path_;
};

char Separator();
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);  // fails the test when unreadable
void MakeDir(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);
// Dates the file's last write to 1975, before the DOS date range.
void MakeOld(const std::string& path);
// A host path (as an environment variable gives it) in this system's form.
std::string FromHostPath(const std::string& hostPath);

}  // namespace lorvex::test
