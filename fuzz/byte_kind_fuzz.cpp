// ByteKindAt and LastSingleByteOf, which read a byte's kind backwards from
// it, against the plain reading from the front.
#include <cstdio>
#include <cstdlib>

#include "fuzz_case.h"
#include "models.h"

namespace lorvex::fuzz {
namespace {

[[noreturn]] void Differs(const char* what, std::size_t index) {
  std::fprintf(stderr, "%s differs from the model at index %zu\n", what, index);
  std::abort();
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  const bool dbcs = c.codePage.doubleByteSystem;
  const LeadByteSet leads = LeadBytesFrom(c.codePage);
  const std::string_view text = c.text;

  const std::vector<ByteKind> kinds = ModelKinds(dbcs, leads, text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ByteKindAt(dbcs, leads, text, i + 1) != kinds[i]) Differs("ByteKindAt", i + 1);
  }
  if (ByteKindAt(dbcs, leads, text, 0) != ByteKind::Single) Differs("ByteKindAt", 0);
  if (ByteKindAt(dbcs, leads, text, text.size() + 1) != ByteKind::Single) {
    Differs("ByteKindAt", text.size() + 1);
  }

  // Up to three wanted bytes from the text's own first bytes.
  const std::string_view wanted = text.substr(0, c.flag ? 1 : 3);
  const std::string directory = ModelDirectoryPart(dbcs, leads, text, wanted);
  if (LastSingleByteOf(dbcs, leads, text, wanted) != directory.size()) {
    Differs("LastSingleByteOf", directory.size());
  }
  return 0;
}
