// One pass of the block-at-a-time conversion: its plan, its state, and the
// small steps at a line break that the byte and the code-unit loops share.
// Not part of the engine's interface: the pass's own files alone include it,
// and its names stay in a namespace of their own.
// The steps are defined here so that the loops in the other files inline them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "conversion/block_scan.h"
#include "conversion/emitter.h"
#include "conversion/stream_conversion.h"
#include "conversion/utf8_check.h"

namespace lorvex::stream_pass {

// How one pass reads the bytes.
struct Plan {
  enum class Mode { Guess, Bytes, Utf16Le, Utf16Be } mode = Mode::Guess;
  bool useLeads = false;         // Bytes: respect the code page's lead bytes
  bool allowUtf16 = true;        // Guess: a byte-order mark may make it UTF-16
  std::optional<TextKind> kind;  // reported as given
};

struct PassResult {
  TextReport report;
  std::optional<Plan> restart;  // the pass must run again with this plan
};

inline constexpr char kCrLf[] = "\r\n";

// CR and LF as UTF-16 code units (utf16_pass.cpp).
const char* Utf16Cr(bool littleEndian) noexcept;
const char* Utf16Lf(bool littleEndian) noexcept;

// One pass over the source. `sink` is null for an inspection.
class Pass {
 public:
  Pass(ByteSource& source, ByteSink* sink, const ConvertOptions& options, const Plan& plan);

  PassResult Run();

 private:
  bool IsLead(char c) const noexcept { return lead_[static_cast<unsigned char>(c)]; }
  // The block starts on a cache line: the pieces of 64 bytes are read whole.
  char* AlignedBuffer() const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(buffer_.get());
    return buffer_.get() + ((64 - at % 64) % 64);
  }

  // A change at a line break, or at the end of the text, before it is
  // counted: the first one tells the first line that changes.
  void NoteChange() noexcept {
    if (firstChange_ == 0) firstChange_ = counts_.crlf + counts_.lf + counts_.cr + 1;
  }
  // A CR LF pair whose CR is at `at`; `width` is the size of a unit.
  void PairAt(std::uint64_t at, std::size_t width) {
    if (toLf_) {
      NoteChange();
      emitter_.Replace(at, width, nullptr, 0);
    }
    ++counts_.crlf;
    breakEnd_ = at + 2 * width;
  }
  // A CR at `at` that no LF follows. `heldBack`: its bytes are not in the
  // output yet (towards LF, a CR at the end of a block waits for the next).
  void LoneCrAt(std::uint64_t at, const char* cr, const char* lf, std::size_t width,
                bool heldBack) {
    if (keepLoneCr_) {
      if (heldBack) emitter_.Restore(at, cr, width);
      keptCrEnd_ = at + width;
      return;
    }
    NoteChange();
    ++counts_.cr;
    if (toLf_) {
      emitter_.Replace(at, width, lf, width);
    } else {
      emitter_.Insert(at + width, lf, width);
    }
    breakEnd_ = at + width;
  }

  // While the kind is guessed, the bytes are read for it.
  void Look(const char* p, std::size_t n) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    utf8_.Feed(bytes, n);
    if (labelShiftJis_) FeedShiftJisCheck(shiftJis_, p, n, sse2_);
  }

  // The plan of a second pass that reads the bytes with the code page's lead
  // bytes from the start.
  Plan WithLeadBytes() const noexcept {
    Plan again = plan_;
    again.useLeads = true;
    again.allowUtf16 = false;
    return again;
  }

  // A block of bytes (byte_pass.cpp).
  void BytesBlock(const char* p, std::size_t n);
  bool FollowsOddLeadRun(const char* p, std::size_t i) const noexcept;
  void CarryLeadRun(const char* p, std::size_t n) noexcept;
  void CheckAfterText(const char* p, std::size_t n, std::size_t from) noexcept;
  // Every LF a break: 64 bytes at a time from `i` while no SUB and no lone
  // CR to change is in sight; returns where the bytes need a closer look
  // (mask_pieces.cpp).
  std::size_t MaskPieces(const char* p, std::size_t i, std::size_t n);
  // UTF-16 code units (utf16_pass.cpp).
  void Utf16Block(const unsigned char* p, std::size_t n, bool littleEndian);
  // After the end mark only more end marks may follow.
  void CheckUtf16AfterText(const unsigned char* p, std::size_t from, std::size_t n,
                           bool littleEndian) noexcept;
  // The report once the source is read (stream_conversion.cpp).
  PassResult Finish();

  ByteSource& source_;
  ByteSink* sink_;
  const ConvertOptions& options_;
  Plan plan_;
  std::size_t block_;
  std::size_t fill_;  // the block size in use: small until the file proves large
  std::unique_ptr<char[]> buffer_;
  Emitter emitter_;
  std::array<bool, 256> lead_{};
  bool anyLead_ = false;
  bool sse2_;
  MaskWay maskWay_;
  bool toLf_;           // the target is LF
  bool keepLoneCr_;     // a CR without an LF after it is no line break
  bool labelShiftJis_;  // the code page is 932: valid Shift-JIS is told as such

  Utf8Check utf8_;
  ShiftJisCheck shiftJis_;
  bool utf8Mark_ = false;  // the text starts with EF BB BF
  std::uint64_t firstChange_ = 0;
  bool hasNul_ = false;
  bool oddUtf16_ = false;
  bool textEnded_ = false;
  bool dataAfterSub_ = false;
  bool hasSub_ = false;
  bool pendingCr_ = false;
  bool carriedOddRun_ = false;
  bool divergent_ = false;  // an LF was converted that the code page takes as a trail byte
  std::uint64_t base_ = 0;
  std::uint64_t textEnd_ = 0;    // valid once textEnded_
  std::uint64_t breakEnd_ = 0;   // just past the last line break of the text
  std::uint64_t keptCrEnd_ = 0;  // just past the last CR kept as it is
  LineBreakCounts counts_;
};

}  // namespace lorvex::stream_pass
