// The masks of 64 bytes, every way against the plain one. The two scans for
// LF, CR and SUB, SSE2 and memchr, against a plain loop,
// from every starting point of a block: the fast path gives the same answers.
// And the Shift-JIS check, fed in pieces the input chooses, with and without
// the SSE2 masks, against the model's plain reading.

#include <algorithm>

#include "conversion/block_scan.h"
#include "differs.h"
#include "fuzz_case.h"
#include "models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  const fuzz::FuzzCase c = fuzz::ReadCase(data, size);
  const char* const p = c.text.data();
  const std::size_t n = c.text.size();
  PortableSpecialScan portable(p, n);
  // Forward, as the engine asks: each answer is the next place to ask from.
  std::size_t from = 0;
  for (;;) {
    std::size_t plain = from;
    while (plain < n && p[plain] != kLfByte && p[plain] != kCrByte && p[plain] != kSubByte) ++plain;
    if (portable.Next(from) != plain) {
      fuzz::Differs("memchr scan differs from the plain loop at %zu", from);
    }
#ifdef LORVEX_HAVE_SSE2_SCAN
    if (NextSpecialSse2(p, from, n) != plain) {
      fuzz::Differs("SSE2 scan differs from the plain loop at %zu", from);
    }
#endif
    if (plain >= n) break;
    from = plain + 1 + (c.flags & 3) * (c.flags & 4 ? 1 : 0);  // sometimes skip a little
    if (from > n) break;
  }

  // The masks of 64 bytes and the steps over pieces that need no change:
  // the plain way against a plain reading, the fast ways against the plain.
  if (n >= 65) {
    const BreakMasks plain = BreakMasksOf(MaskWay::Portable, p);
    for (unsigned k = 0; k < 64; ++k) {
      const auto bit = [&](std::uint64_t mask) { return (mask >> k & 1) != 0; };
      if (bit(plain.lf) != (p[k] == kLfByte) || bit(plain.cr) != (p[k] == kCrByte) ||
          bit(plain.sub) != (p[k] == kSubByte)) {
        fuzz::Differs("the plain masks differ from the bytes at %u", k);
      }
    }
    const bool toLf = c.flags & 8, keep = c.flags & 16;
    SettledRun first;
    const std::size_t stop = SkipSettled(MaskWay::Portable, p, 0, n, toLf, keep, first);
    for (const MaskWay way : {MaskWay::Sse2, MaskWay::Avx2}) {
#ifdef LORVEX_HAVE_SSE2_SCAN
      if (way == MaskWay::Avx2 && !__builtin_cpu_supports("avx2")) continue;
      const BreakMasks m = BreakMasksOf(way, p);
      if (m.lf != plain.lf || m.cr != plain.cr || m.sub != plain.sub) {
        fuzz::Differs("the masks of way %d differ", static_cast<int>(way));
      }
      // Pieces of 64 bytes, or 65 with a CR LF across their end, or the
      // pair whole in the later piece: the runs end within a piece of each
      // other (the tests hold each way to the plain rules).
      SettledRun run;
      const std::size_t end = SkipSettled(way, p, 0, n, toLf, keep, run);
      if (end + 65 <= stop || stop + 65 <= end) {
        fuzz::Differs("the settled run of way %d ends at %zu, the plain one at %zu",
                      static_cast<int>(way), end, stop);
      }
      if (end == stop && (run.breaks != first.breaks || run.lastBreak != first.lastBreak)) {
        fuzz::Differs("the settled run of way %d counts otherwise", static_cast<int>(way));
      }
#else
      (void)way;
#endif
    }
  }

  const bool shiftJis = fuzz::ModelShiftJisText(c.text);
  // Valid at all: a valid character after it makes it Shift-JIS text (after
  // a lead byte cut off by the end, 0xA0 stands alone and is invalid).
  const bool valid = fuzz::ModelShiftJisText(std::string(c.text) + "\x82\xA0");
  for (const bool sse2 : {false, true}) {
    ShiftJisCheck check;
    for (std::size_t at = 0; at < n;) {
      const std::size_t piece = std::min(n - at, c.bufferSize);
      FeedShiftJisCheck(check, p + at, piece, sse2);
      at += piece;
    }
    check.Finish();
    if (check.IsShiftJisText() != shiftJis || check.Valid() != valid) {
      fuzz::Differs("the Shift-JIS check differs from the model (%s)", sse2 ? "SSE2" : "plain");
    }
  }
  return 0;
}
