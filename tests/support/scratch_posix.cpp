/*
 * Makes scratch folders and byte-exact fixtures with POSIX calls and the standard library. Most
 * helpers report trouble through ADD_FAILURE, which fails the test but lets it run on, so callers
 * still get a value back. Cleaning up ignores the errors it is given.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scratch.h"

namespace lorvex::test {

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& parent) {
  std::string pattern = parent + "/lorvex-XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so `pattern` is the real folder
  // afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed in " << parent;
  path_ = pattern + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Read-only entries must not keep the folder alive.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    ::chmod(entry.path().c_str(), 0777);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

char Separator() { return '/'; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write fixture " << path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  // Stream buffer iterators take the bytes raw, whitespace included.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) ADD_FAILURE() << "mkdir failed: " << path;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  ::chmod(path.c_str(), readOnly ? 0444 : 0644);
}

void MakeOld(const std::string& path) {
  // Five years of 365 days and the leap day of 1972 make 1826 days, times 86400 s. Access and
  // write time are both set.
  const timespec times[2] = {{157766400, 0}, {157766400, 0}};  // 1975-01-01
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "utimensat: " << path;
}

// The host's paths are already in this system's form.
std::string FromHostPath(const std::string& hostPath) { return hostPath; }

}  // namespace lorvex::test
