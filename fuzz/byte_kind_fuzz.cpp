// ByteKindAt and LastSingleByteOf, which read a byte's kind backwards from
// it, against the plain reading from the front.

#include "differs.h"
#include "fuzz_case.h"
#include "models.h"

namespace lorvex::fuzz {
namespace {

[[noreturn]] void DiffersAt(const char* what, std::size_t index) {
  Differs("%s differs from the model at index %zu", what, index);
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
    if (ByteKindAt(dbcs, leads, text, i + 1) != kinds[i]) DiffersAt("ByteKindAt", i + 1);
  }
  if (ByteKindAt(dbcs, leads, text, 0) != ByteKind::Single) DiffersAt("ByteKindAt", 0);
  if (ByteKindAt(dbcs, leads, text, text.size() + 1) != ByteKind::Single) {
    DiffersAt("ByteKindAt", text.size() + 1);
  }

  // Up to three wanted bytes from the text's own first bytes.
  const std::string_view wanted = text.substr(0, c.flag ? 1 : 3);
  const std::string directory = ModelDirectoryPart(dbcs, leads, text, wanted);
  if (LastSingleByteOf(dbcs, leads, text, wanted) != directory.size()) {
    DiffersAt("LastSingleByteOf", directory.size());
  }
  return 0;
}
