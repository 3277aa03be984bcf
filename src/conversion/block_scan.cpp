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
#endif

}  // namespace lorvex
