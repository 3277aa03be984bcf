#include "conversion/block_scan.h"

#include <cstdlib>

#ifdef LORVEX_HAVE_SSE2_SCAN
#include <emmintrin.h>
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
