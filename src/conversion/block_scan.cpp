#include "conversion/block_scan.h"

#include <cstdlib>

#ifdef LORVEX_HAVE_SSE2_SCAN
#include <immintrin.h>
#endif

namespace lorvex {

bool UseSse2Scan() noexcept {
  static const bool use = [] {
    const char* forced = std::getenv("LORVEX_SCAN");
    if (forced && std::strcmp(forced, "portable") == 0) return false;
#ifdef LORVEX_HAVE_SSE2_SCAN
    // The shipped 32-bit program must still start on a CPU without SSE2.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
#else
    return false;
#endif
  }();
  return use;
}

#ifdef LORVEX_HAVE_SSE2_SCAN
__attribute__((target("sse2"))) std::size_t NextSpecialSse2(const char* data, std::size_t from,
                                                            std::size_t size) noexcept {
  const __m128i lf = _mm_set1_epi8(kLfByte);
  const __m128i cr = _mm_set1_epi8(kCrByte);
  const __m128i sub = _mm_set1_epi8(kSubByte);
  std::size_t i = from;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                     _mm_cmpeq_epi8(v, sub));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  for (; i < size; ++i) {
    const char c = data[i];
    if (c == kLfByte || c == kCrByte || c == kSubByte) return i;
  }
  return size;
}

namespace {

__attribute__((target("sse2"))) inline std::uint64_t Bits(__m128i x) noexcept {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)));
}

// first <= b <= last, unsigned: min(b - first, last - first) == b - first.
__attribute__((target("sse2"))) inline __m128i Between(__m128i v, std::uint8_t first,
                                                       std::uint8_t last) noexcept {
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(first)));
  return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(last - first))), t);
}

__attribute__((target("sse2"))) inline __m128i Is(__m128i v, std::uint8_t byte) noexcept {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
}

}  // namespace

// The classes of dbcs.h in fewer steps (a test holds them to the byte rules):
// flipping bit 5 makes the lead bytes 81-9F and E0-FC the one range A1-DC;
// no trail byte is below 40, 7F or above FC; no single byte is 80, A0 or
// above FC, nor a lead byte.
__attribute__((target("sse2"))) ShiftJisMasks ShiftJisMasksSse2(
    const unsigned char* data) noexcept {
  ShiftJisMasks m;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    const __m128i lead = Between(_mm_xor_si128(v, _mm_set1_epi8(0x20)), 0xA1, 0xDC);
    const __m128i above =
        _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(0xFD))), v);
    const __m128i badAsTrail =
        _mm_or_si128(_mm_or_si128(Between(v, 0x00, 0x3F), Is(v, 0x7F)), above);
    const __m128i badAsStart = _mm_or_si128(_mm_or_si128(Is(v, 0x80), Is(v, 0xA0)), above);
    const int shift = 16 * part;
    m.lead |= Bits(lead) << shift;
    m.badAsTrail |= Bits(badAsTrail) << shift;
    m.badAsStart |= Bits(badAsStart) << shift;
  }
  return m;
}

// Whether any of 64 bytes is 0x80 or more.
__attribute__((target("sse2"))) bool AnyHighByteSse2(const unsigned char* data) noexcept {
  const auto* p = reinterpret_cast<const __m128i*>(data);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                   _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
  return _mm_movemask_epi8(any) != 0;
}
#endif

MaskWay ChosenMaskWay() noexcept {
  static const MaskWay way = [] {
    const char* forced = std::getenv("LORVEX_SCAN");
    if (!UseSse2Scan()) return MaskWay::Portable;
    if (forced && std::strcmp(forced, "sse2") == 0) return MaskWay::Sse2;
#ifdef LORVEX_HAVE_SSE2_SCAN
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return MaskWay::Avx2;
#endif
    return MaskWay::Sse2;
  }();
  return way;
}

namespace {

BreakMasks BreakMasksPortable(const char* data) noexcept {
  BreakMasks m;
  for (unsigned k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (data[k] == kLfByte) m.lf |= bit;
    if (data[k] == kCrByte) m.cr |= bit;
    if (data[k] == kSubByte) m.sub |= bit;
  }
  return m;
}

// One piece's verdict; on a settled piece, counts it and steps over it.
inline bool StepSettled(const BreakMasks& m, const char* data, std::size_t& i, bool toLf,
                        bool keepLoneCr, SettledRun& run) noexcept {
  const std::uint64_t pairs = PairedCrs(m, data[i + 64] == kLfByte);
  const std::uint64_t loneCr = m.cr & ~pairs;
  const bool settled = m.sub == 0 && (loneCr == 0 || keepLoneCr) &&
                       (toLf ? pairs == 0 : (m.lf & ~(pairs << 1)) == 0);
  if (!settled) {
    run.stop = m;
    return false;
  }
  run.breaks += static_cast<std::uint64_t>(__builtin_popcountll(toLf ? m.lf : pairs));
  const std::size_t next = i + 64 + static_cast<std::size_t>(pairs >> 63);
  if (pairs >> 63) {
    run.lastBreak = next;
  } else if (m.lf != 0) {
    run.lastBreak = i + 64 - static_cast<std::size_t>(__builtin_clzll(m.lf));
  }
  i = next;
  return true;
}

#ifdef LORVEX_HAVE_SSE2_SCAN
__attribute__((target("sse2"))) inline std::uint64_t Mask16(__m128i v, __m128i byte) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte)));
}

__attribute__((target("sse2"))) BreakMasks BreakMasksSse2(const char* data) noexcept {
  const __m128i lf = _mm_set1_epi8(kLfByte);
  const __m128i cr = _mm_set1_epi8(kCrByte);
  const __m128i sub = _mm_set1_epi8(kSubByte);
  BreakMasks m;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    m.lf |= Mask16(v, lf) << (16 * part);
    m.cr |= Mask16(v, cr) << (16 * part);
    m.sub |= Mask16(v, sub) << (16 * part);
  }
  return m;
}

__attribute__((target("avx2"))) inline std::uint64_t Mask32(__m256i a, __m256i b,
                                                            __m256i byte) noexcept {
  const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, byte)));
  const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, byte)));
  return std::uint64_t{low} | std::uint64_t{high} << 32;
}

__attribute__((target("avx2"))) BreakMasks BreakMasksAvx2(const char* data) noexcept {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  return {Mask32(a, b, _mm256_set1_epi8(kLfByte)), Mask32(a, b, _mm256_set1_epi8(kCrByte)),
          Mask32(a, b, _mm256_set1_epi8(kSubByte))};
}

__attribute__((target("sse2"))) std::size_t SkipSettledSse2(const char* data, std::size_t i,
                                                            std::size_t size, bool toLf,
                                                            bool keepLoneCr,
                                                            SettledRun& run) noexcept {
  while (i + 65 <= size && StepSettled(BreakMasksSse2(data + i), data, i, toLf, keepLoneCr, run)) {
  }
  return i;
}

// 32 bytes of a settled run: what is to change goes into `bad`; answers with
// the LFs' mask.
__attribute__((target("avx2"))) inline std::uint32_t SettledHalfAvx2(const char* at, bool toLf,
                                                                     bool keepLoneCr,
                                                                     __m256i& bad) noexcept {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
  const __m256i isLf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLfByte));
  const __m256i crBefore = _mm256_cmpeq_epi8(before, _mm256_set1_epi8(kCrByte));
  __m256i wrong;
  if (toLf) {
    // A CR LF is to change; a CR alone too unless kept.
    wrong = keepLoneCr ? _mm256_and_si256(isLf, crBefore)
                       : _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCrByte));
  } else {
    // An LF without its CR is to change; a CR without its LF too unless kept.
    wrong = keepLoneCr ? _mm256_andnot_si256(crBefore, isLf) : _mm256_xor_si256(isLf, crBefore);
  }
  bad = _mm256_or_si256(bad,
                        _mm256_or_si256(wrong, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kSubByte))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(isLf));
}

// Whether each byte's neighbour before it is a CR comes from a second load
// one byte back, so a piece needs one test and no mask of its own but the
// LFs' for the count. A CR LF across two pieces is whole in the later one;
// a CR that ends the run is left to the caller with the byte after it.
__attribute__((target("avx2,popcnt"))) std::size_t SkipSettledAvx2(const char* data, std::size_t i,
                                                                   std::size_t size, bool toLf,
                                                                   bool keepLoneCr,
                                                                   SettledRun& run) noexcept {
  if (i == 0) {  // no byte before the first: the plain step
    if (i + 65 > size || !StepSettled(BreakMasksAvx2(data), data, i, toLf, keepLoneCr, run)) {
      return i;
    }
  }
  const std::size_t start = i;
  std::uint64_t lfs = 0;
  std::uint64_t lastLfs = 0;  // the LFs of the last piece that has any
  std::size_t lastLfsAt = 0;
  while (i + 65 <= size) {
    __m256i bad = _mm256_setzero_si256();
    // Both halves' masks stay in registers: two 32-bit masks stored and read
    // back as one 64-bit word would stall every piece on store forwarding.
    const std::uint32_t low = SettledHalfAvx2(data + i, toLf, keepLoneCr, bad);
    const std::uint32_t high = SettledHalfAvx2(data + i + 32, toLf, keepLoneCr, bad);
    if (!_mm256_testz_si256(bad, bad)) break;
    const std::uint64_t lfBits = std::uint64_t{low} | std::uint64_t{high} << 32;
    // Without a branch: with lines near 64 bytes long, whether a piece has
    // an LF is a coin toss that a branch would mispredict.
    lfs += static_cast<std::uint64_t>(__builtin_popcountll(lfBits));
    const bool any = lfBits != 0;
    lastLfs = any ? lfBits : lastLfs;
    lastLfsAt = any ? i : lastLfsAt;
    i += 64;
  }
  if (i > start) {
    run.breaks += lfs;
    if (data[i - 1] == kCrByte) --i;  // its LF, if any, is not counted yet
    if (lastLfs != 0) {
      run.lastBreak = lastLfsAt + 64 - static_cast<std::size_t>(__builtin_clzll(lastLfs));
    }
  }
  if (i + 65 <= size) run.stop = BreakMasksAvx2(data + i);
  return i;
}
#endif

}  // namespace

BreakMasks BreakMasksOf(MaskWay way, const char* data) noexcept {
#ifdef LORVEX_HAVE_SSE2_SCAN
  if (way == MaskWay::Avx2) return BreakMasksAvx2(data);
  if (way == MaskWay::Sse2) return BreakMasksSse2(data);
#else
  (void)way;
#endif
  return BreakMasksPortable(data);
}

std::size_t SkipSettled(MaskWay way, const char* data, std::size_t from, std::size_t size,
                        bool toLf, bool keepLoneCr, SettledRun& run) noexcept {
#ifdef LORVEX_HAVE_SSE2_SCAN
  if (way == MaskWay::Avx2) return SkipSettledAvx2(data, from, size, toLf, keepLoneCr, run);
  if (way == MaskWay::Sse2) return SkipSettledSse2(data, from, size, toLf, keepLoneCr, run);
#else
  (void)way;
#endif
  std::size_t i = from;
  while (i + 65 <= size &&
         StepSettled(BreakMasksPortable(data + i), data, i, toLf, keepLoneCr, run)) {
  }
  return i;
}

void FeedShiftJisCheck(ShiftJisCheck& check, const char* data, std::size_t size,
                       bool sse2) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t at = 0;
#ifdef LORVEX_HAVE_SSE2_SCAN
  if (sse2) {
    for (; at + 64 <= size && check.Valid(); at += 64) {
      // ASCII after a complete character: nothing to see.
      if (!check.InOddRun() && !AnyHighByteSse2(bytes + at)) continue;
      check.FeedMasks(ShiftJisMasksSse2(bytes + at), 64);
    }
  }
#else
  (void)sse2;
#endif
  if (check.Valid()) check.Feed(bytes + at, size - at);
}

}  // namespace lorvex
