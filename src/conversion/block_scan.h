// Finding the bytes that matter to the conversion (LF, CR, SUB) in a block,
// many bytes at a time. Two ways give the same answers: SSE2 where the CPU
// has it, and plain memchr everywhere.
#pragma once

#include <cstddef>
#include <cstring>

#include "conversion/dbcs.h"

namespace lorvex {

inline constexpr char kCrByte = '\r';
inline constexpr char kLfByte = '\n';
inline constexpr char kSubByte = '\x1A';

// Whether the SSE2 scan is used: decided once, from the CPU, unless the
// environment variable LORVEX_SCAN is "portable", which forces memchr (for
// testing both ways on one machine).
bool UseSse2Scan() noexcept;

#if defined(__i386__) || defined(__x86_64__)
#define LORVEX_HAVE_SSE2_SCAN 1
// The index of the first LF, CR or SUB in [from, size), or size.
std::size_t NextSpecialSse2(const char* data, std::size_t from, std::size_t size) noexcept;
// ShiftJisMasksOf for 64 bytes, sixteen at a time.
ShiftJisMasks ShiftJisMasksSse2(const unsigned char* data) noexcept;
// Whether any of 64 bytes is 0x80 or more.
bool AnyHighByteSse2(const unsigned char* data) noexcept;
#endif

// Feeds the check, with the SSE2 masks where asked for and available.
void FeedShiftJisCheck(ShiftJisCheck& check, const char* data, std::size_t size,
                       bool sse2) noexcept;

// Where LF, CR and SUB are among 64 bytes: bit k for byte k.
struct BreakMasks {
  std::uint64_t lf = 0, cr = 0, sub = 0;
};

// How 64 bytes at a time are looked at: AVX2 or SSE2 where the CPU has it,
// decided once; LORVEX_SCAN=portable or =sse2 forces a way (for testing
// every way on one machine).
enum class MaskWay { Portable, Sse2, Avx2 };
MaskWay ChosenMaskWay() noexcept;
BreakMasks BreakMasksOf(MaskWay way, const char* data) noexcept;

// The CRs of CR LF pairs among 64 bytes, given whether the byte after them
// is an LF.
inline std::uint64_t PairedCrs(const BreakMasks& m, bool lfAfter) noexcept {
  return m.cr & ((m.lf >> 1) | (std::uint64_t{lfAfter} << 63));
}

// What a run of 64-byte pieces that need no change held, for the counts.
struct SettledRun {
  std::uint64_t breaks = 0;   // CR LF pairs towards CR LF, LFs towards LF
  std::size_t lastBreak = 0;  // just past the last break, 0 for none
  BreakMasks stop;            // the masks of the piece that stopped the run
};

// Steps over pieces of 64 bytes from `from` as long as each needs no change
// (every LF a CR LF's, or towards LF no CR LF; no SUB; no lone CR unless
// kept), one test per piece and nothing per line; a piece whose last CR
// pairs with the byte after it takes that LF along. Returns the start of
// the piece that needs a closer look (its masks in run.stop), or a place
// less than 65 bytes before `size`.
std::size_t SkipSettled(MaskWay way, const char* data, std::size_t from, std::size_t size,
                        bool toLf, bool keepLoneCr, SettledRun& run) noexcept;

// The memchr way: remembers where each of the three bytes occurs next, so
// each memchr runs over a stretch once.
class PortableSpecialScan {
 public:
  PortableSpecialScan(const char* data, std::size_t size) noexcept : data_(data), size_(size) {}

  std::size_t Next(std::size_t from) noexcept {
    return Min3(Refresh(lf_, kLfByte, from), Refresh(cr_, kCrByte, from),
                Refresh(sub_, kSubByte, from));
  }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  std::size_t Refresh(std::size_t& cached, char byte, std::size_t from) noexcept {
    if (cached == kUnknown || (cached < from && cached != size_)) {
      const void* hit = from < size_ ? std::memchr(data_ + from, byte, size_ - from) : nullptr;
      cached = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data_) : size_;
    }
    return cached;
  }
  static std::size_t Min3(std::size_t a, std::size_t b, std::size_t c) noexcept {
    const std::size_t ab = a < b ? a : b;
    return ab < c ? ab : c;
  }

  const char* data_;
  std::size_t size_;
  std::size_t lf_ = kUnknown, cr_ = kUnknown, sub_ = kUnknown;
};

// One scan over one block, SSE2 or memchr as decided.
class SpecialScan {
 public:
  SpecialScan(const char* data, std::size_t size, bool sse2) noexcept
      : data_(data), size_(size), sse2_(sse2), portable_(data, size) {}

  std::size_t Next(std::size_t from) noexcept {
#ifdef LORVEX_HAVE_SSE2_SCAN
    if (sse2_) return NextSpecialSse2(data_, from, size_);
#endif
    return portable_.Next(from);
  }

 private:
  const char* data_;
  std::size_t size_;
  bool sse2_;
  PortableSpecialScan portable_;
};

}  // namespace lorvex
