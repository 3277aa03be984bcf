// The byte pass where every LF is a line break: 64 bytes at a time, by the
// masks of their LFs, CRs and SUBs, with the counts and the output's changes
// made from the masks without a look at each byte.
#include "conversion/pass.h"

namespace lorvex::stream_pass {
namespace {

// Set bits, without a call where the CPU's instruction may not be used.
inline std::uint64_t CountBits(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
}

}  // namespace

std::size_t Pass::MaskPieces(const char* p, std::size_t i, std::size_t n) {
  // After a piece with changes the next is looked at with its masks at
  // once: a run of pieces without any is unlikely to start there.
  bool busy = false;
  for (;;) {
    BreakMasks m;
    if (busy) {
      if (i + 65 > n) return i;
      m = BreakMasksOf(maskWay_, p + i);
    } else {
      SettledRun run;
      i = SkipSettled(maskWay_, p, i, n, toLf_, keepLoneCr_, run);
      (toLf_ ? counts_.lf : counts_.crlf) += run.breaks;
      if (run.lastBreak != 0) breakEnd_ = base_ + run.lastBreak;
      if (i + 65 > n) return i;
      m = run.stop;
    }
    const std::uint64_t pairs = PairedCrs(m, p[i + 64] == kLfByte);
    const std::uint64_t loneLf = m.lf & ~(pairs << 1);
    if (m.sub != 0 || ((m.cr & ~pairs) != 0 && !keepLoneCr_)) return i;
    // What changes: an LF without its CR, or towards LF the CR of a pair.
    const std::uint64_t changes = toLf_ ? pairs : loneLf;
    const std::uint64_t at = base_ + i;
    if (changes != 0) {
      if (firstChange_ == 0) {
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(changes));
        const std::uint64_t before = m.lf & ((std::uint64_t{1} << k) - 1);
        firstChange_ = counts_.crlf + counts_.lf + counts_.cr + CountBits(before) + 1;
      }
      if (toLf_) {
        emitter_.RemoveEach(at, changes);
      } else {
        emitter_.InsertBeforeEach(at, changes, kCrByte);
      }
    }
    counts_.crlf += CountBits(pairs);
    counts_.lf += CountBits(loneLf);
    busy = changes != 0;
    const std::size_t next = i + 64 + static_cast<std::size_t>(pairs >> 63);
    if (pairs >> 63) {
      breakEnd_ = base_ + next;
    } else if (m.lf != 0) {
      breakEnd_ = at + 64 - static_cast<unsigned>(__builtin_clzll(m.lf));
    }
    i = next;
  }
}

}  // namespace lorvex::stream_pass
