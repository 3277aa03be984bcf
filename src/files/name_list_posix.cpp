/*
 * Lists are opened with plain fopen, failures are reported through errno, and names pass through
 * byte for byte.
 */
#include <errno.h>

#include "files/name_list.h"

namespace lorvex::replace {

std::FILE* OpenNameList(const std::string& path, int& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  error = file ? 0 : errno;
  return file;
}

int NameListReadError() { return errno; }

std::string NameFromList(const std::string& bytes) { return bytes; }

}  // namespace lorvex::replace
