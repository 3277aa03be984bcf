// DirectoryPart, under the process-wide lead bytes, against the plain
// reading of the path from the front: Windows separators, the POSIX one, and
// any others.
#include <cstdio>
#include <cstdlib>

#include "conversion/convert_file.h"
#include "fuzz_case.h"
#include "models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  LoadLeadByteSet(c.codePage);
  std::string_view path = c.text;
  std::string_view separators = c.flag ? "/" : "\\:";
  if (c.bufferSize % 3 == 0 && !path.empty()) {  // separators of the input's choosing
    separators = path.substr(0, 1 + c.bufferSize % 2);
    path.remove_prefix(separators.size());
  }
  const std::string expected =
      ModelDirectoryPart(DoubleByteSystem(), CurrentLeadBytes(), path, separators);
  if (DirectoryPart(path, separators) != expected) {
    std::fprintf(stderr, "DirectoryPart differs from the model: expected %zu bytes\n",
                 expected.size());
    std::abort();
  }
  return 0;
}
