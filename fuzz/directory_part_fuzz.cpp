// DirectoryPart, under the process-wide lead bytes, against the plain reading
// of the path from the front: the Windows separators, the POSIX one, and
// separators of the input's choosing.

#include "conversion/convert_file.h"
#include "differs.h"
#include "fuzz_case.h"
#include "models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  LoadLeadByteSet(c.codePage);
  std::string_view path = c.text;
  PathSeparatorBytes separators =
      c.flag ? PathSeparatorBytes{"", "/"} : PathSeparatorBytes{"\\:", "/"};
  if (c.flags & 2) {  // the first bytes of the input: one or two checked, one or none plain
    separators.dbcsAware = path.substr(0, 1 + (c.flags >> 2 & 1));
    path.remove_prefix(separators.dbcsAware.size());
    separators.plain = path.substr(0, c.flags >> 3 & 1);
    path.remove_prefix(separators.plain.size());
  }
  const std::string expected = ModelDirectoryPart(DoubleByteSystem(), CurrentLeadBytes(), path,
                                                  separators.dbcsAware, separators.plain);
  if (DirectoryPart(path, separators) != expected) {
    fuzz::Differs("DirectoryPart differs from the model: expected %zu bytes", expected.size());
  }
  return 0;
}
