/*
 * Holds the process-wide lead-byte state that LoadLeadByteSet fills and the queries below read;
 * until it is loaded, no byte counts as a lead byte.
 */
#include "conversion/dbcs.h"

namespace lorvex {
namespace {

bool gDoubleByteSystem = false;
LeadByteSet gLeadBytes;

}  // namespace

std::optional<CodePageInfo> CodePageByName(std::string_view name) noexcept {
  if (name == "932") return kShiftJisCodePage;
  if (name == "none") return CodePageInfo{};
  return std::nullopt;
}

// The two globals are set one after the other without a lock, so load them before other threads
// query.
void LoadLeadByteSet(const CodePageInfo& info) noexcept {
  gDoubleByteSystem = info.doubleByteSystem;
  gLeadBytes = LeadBytesFrom(info);
}

bool DoubleByteSystem() noexcept { return gDoubleByteSystem; }

const LeadByteSet& CurrentLeadBytes() noexcept { return gLeadBytes; }

bool IsLeadByte(std::uint8_t byte) noexcept { return gLeadBytes.Contains(byte); }

ByteKind ByteKindAt(std::string_view text, std::size_t index) noexcept {
  return ByteKindAt(gDoubleByteSystem, gLeadBytes, text, index);
}

}  // namespace lorvex
