// The pass over UTF-16 with a byte-order mark, in code units of two bytes of
// either order: their line breaks, and what may follow the end of the text.
#include "conversion/pass.h"

namespace lorvex::stream_pass {

// Big-endian units begin with a zero byte, so these are passed on with the length 2 and never
// measured as C strings.
const char* Utf16Cr(bool littleEndian) noexcept { return littleEndian ? "\r\0" : "\0\r"; }
const char* Utf16Lf(bool littleEndian) noexcept { return littleEndian ? "\n\0" : "\0\n"; }

// The scan may start on the 0x1A unit itself: repeated 0x1A units are not data, and the first
// different unit ends it.
void Pass::CheckUtf16AfterText(const unsigned char* p, std::size_t from, std::size_t n,
                               bool littleEndian) noexcept {
  const unsigned char low = littleEndian ? 0x1A : 0;
  const unsigned char high = littleEndian ? 0 : 0x1A;
  for (std::size_t j = from; j + 2 <= n && !dataAfterSub_; j += 2) {
    if (p[j] != low || p[j + 1] != high) dataAfterSub_ = true;
  }
}

void Pass::Utf16Block(const unsigned char* p, std::size_t n, bool littleEndian) {
  const auto unitAt = [&](std::size_t i) -> unsigned {
    return littleEndian ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1];
  };
  const char* const crUnit = Utf16Cr(littleEndian);
  const char* const lfUnit = Utf16Lf(littleEndian);
  std::size_t i = 0;
  // The CR that ended the previous block sits at base_ - 2; with fewer than two bytes here it
  // stays pending.
  if (pendingCr_ && n >= 2) {
    pendingCr_ = false;
    if (unitAt(0) == '\n') {
      PairAt(base_ - 2, 2);
      i = 2;
    } else {
      LoneCrAt(base_ - 2, crUnit, lfUnit, 2, toLf_);
    }
  }
  bool heldBack = false;  // a CR at the end, not output yet
  for (; i + 2 <= n; i += 2) {
    const unsigned unit = unitAt(i);
    // An LF paired with a CR is skipped together with it, so this one stands alone.
    if (unit == '\n') {
      if (!toLf_) {
        NoteChange();
        emitter_.Insert(base_ + i, crUnit, 2);
      }
      ++counts_.lf;
      breakEnd_ = base_ + i + 2;
    } else if (unit == '\r') {
      if (i + 2 == n) {
        pendingCr_ = true;
        heldBack = toLf_;
        break;
      }
      if (unitAt(i + 2) == '\n') {
        PairAt(base_ + i, 2);
        i += 2;
      } else {
        LoneCrAt(base_ + i, crUnit, lfUnit, 2, false);
      }
    } else if (unit == 0x1A) {
      textEnded_ = true;
      hasSub_ = true;
      textEnd_ = base_ + i;
      CheckUtf16AfterText(p, i, n, littleEndian);
      emitter_.EndBlock(textEnd_);
      return;
    }
  }
  // With toLf_, a final CR stays out of the output until the next block shows whether an LF
  // follows: for base_ 4096 and n 4096, the block ends at 8190.
  emitter_.EndBlock(base_ + n - (heldBack ? 2 : 0));
}

}  // namespace lorvex::stream_pass
