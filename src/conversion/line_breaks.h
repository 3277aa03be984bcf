// Rewrites line breaks to CR LF: a lone CR or a lone LF becomes CR LF, CR LF
// stays, and a lead byte takes the byte after it along unexamined, so the LF
// of a two-byte character is never touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/dbcs.h"

namespace lorvex {

// One walk over the bytes, usable on a whole text or on a text that arrives in
// pieces: whatever a piece leaves open (a CR waiting for its LF, a lead byte
// waiting for its trail) is carried to the next piece.
class LineBreakNormaliser {
 public:
  explicit LineBreakNormaliser(const LeadByteSet& leads) noexcept;

  // Starts a new text: nothing is carried over from the previous one.
  void Reset() noexcept {
    state_ = State::Plain;
    endsWithConvertedLf_ = false;
  }

  // Passes the rewritten bytes of `piece` to emit(const char*, std::size_t),
  // as runs copied from the piece and inserted CR LF pairs.
  template <class Emit>
  void Feed(std::string_view piece, Emit&& emit);

  // True when the last byte fed was an LF that was turned into CR LF (not the
  // second half of a two-byte character, not part of a CR LF pair).
  bool EndsWithConvertedLf() const noexcept { return endsWithConvertedLf_; }

 private:
  enum class State : std::uint8_t { Plain, AfterCr, AfterLead };
  enum Class : std::uint8_t { kPlain, kLead, kLf, kCr };

  std::array<std::uint8_t, 256> classOf_{};
  State state_ = State::Plain;
  bool endsWithConvertedLf_ = false;
};

template <class Emit>
void LineBreakNormaliser::Feed(std::string_view piece, Emit&& emit) {
  static constexpr char kCrLf[] = "\r\n";
  const char* const data = piece.data();
  const std::size_t size = piece.size();
  std::size_t i = 0;
  std::size_t runStart = 0;  // first byte not yet emitted
  while (i < size) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (state_ == State::AfterLead) {
      state_ = State::Plain;
      endsWithConvertedLf_ = false;
      ++i;
      continue;
    }
    if (state_ == State::AfterCr) {
      state_ = State::Plain;
      if (byte == '\n') {  // the LF of a CR LF pair: already emitted with the CR
        runStart = ++i;
        endsWithConvertedLf_ = false;
        continue;
      }
    }
    switch (classOf_[byte]) {
      case kPlain:
        endsWithConvertedLf_ = false;
        ++i;
        break;
      case kLead:
        state_ = State::AfterLead;
        endsWithConvertedLf_ = false;
        ++i;
        break;
      case kLf:
      case kCr:
        if (i > runStart) emit(data + runStart, i - runStart);
        emit(kCrLf, 2);
        endsWithConvertedLf_ = classOf_[byte] == kLf;
        if (classOf_[byte] == kCr) state_ = State::AfterCr;
        runStart = ++i;
        break;
    }
  }
  if (size > runStart) emit(data + runStart, size - runStart);
}

// The whole-text form. An input that needs no change comes back as it is,
// without a copy; otherwise one result of the final length is built.
std::string NormaliseLineBreaks(std::string text);

}  // namespace lorvex
