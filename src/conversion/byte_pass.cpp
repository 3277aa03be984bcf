// The pass over bytes (UTF-8, code pages, and the guess between them): the
// byte loop between the 64-byte mask pieces, the code page's lead bytes
// carried from block to block, and what may follow the end of the text.
#include "conversion/pass.h"

namespace lorvex::stream_pass {

// Whether the byte at `i` follows an odd run of lead bytes, counted back to
// a byte that is not a lead byte or to the start of the text: then it is the
// second half of a two-byte character. CR and LF are never lead bytes, so a
// run never reaches back past a line end.
bool Pass::FollowsOddLeadRun(const char* p, std::size_t i) const noexcept {
  std::size_t j = i;
  while (j > 0 && IsLead(p[j - 1])) --j;
  const bool odd = ((i - j) & 1) != 0;
  return j == 0 ? odd != carriedOddRun_ : odd;
}

void Pass::CarryLeadRun(const char* p, std::size_t n) noexcept {
  std::size_t j = n;
  while (j > 0 && IsLead(p[j - 1])) --j;
  const bool odd = ((n - j) & 1) != 0;
  carriedOddRun_ = j == 0 ? odd != carriedOddRun_ : odd;
}

void Pass::CheckAfterText(const char* p, std::size_t n, std::size_t from) noexcept {
  if (dataAfterSub_) return;
  for (std::size_t i = from; i < n; ++i) {
    if (p[i] != kSubByte) {
      dataAfterSub_ = true;
      return;
    }
  }
}

void Pass::BytesBlock(const char* p, std::size_t n) {
  const bool guessing = plan_.mode == Plan::Mode::Guess;
  if (guessing) {
    Look(p, n);
    if (!utf8_.Valid() && !plan_.useLeads) {
      // Not UTF-8 after all: from here the code page's lead bytes count. What
      // was converted so far stands unless an LF was taken for a line break
      // that the code page reads as half of a character.
      plan_.useLeads = true;
      if (divergent_) return;
    }
  }
  std::size_t i = 0;
  if (pendingCr_) {
    pendingCr_ = false;
    if (p[0] == kLfByte) {
      PairAt(base_ - 1, 1);
      i = 1;
    } else {
      LoneCrAt(base_ - 1, kCrLf, kCrLf + 1, 1, toLf_);
    }
  }
  // In a guess, the lead bytes are watched only to tell whether the guess
  // mattered.
  const bool watchLeads = anyLead_ && (plan_.useLeads || guessing);
  bool heldBack = false;  // a CR at the end, not output yet
  SpecialScan scan(p, n, sse2_);
  // Where every LF is a break, the byte loop only sees the pieces of 64
  // bytes that the masks leave to it, up to `stop`.
  const bool masks = !watchLeads;
  std::size_t stop = 0;
  for (;;) {
    if (masks && i >= stop) {
      i = MaskPieces(p, i, n);
      stop = i + 65 <= n ? i + 64 : n;
    }
    i = scan.Next(i);
    if (i >= n) break;
    if (masks && i >= stop) continue;
    const char c = p[i];
    if (c == kLfByte) {
      const bool trail =
          watchLeads && (i == 0 ? carriedOddRun_ : IsLead(p[i - 1]) && FollowsOddLeadRun(p, i));
      if (trail) {
        if (plan_.useLeads) {  // the second half of a two-byte character
          ++i;
          continue;
        }
        divergent_ = true;
      }
      if (!toLf_) {
        NoteChange();
        emitter_.Insert(base_ + i, kCrLf, 1);
      }
      ++counts_.lf;
      breakEnd_ = base_ + ++i;
    } else if (c == kCrByte) {
      if (i + 1 == n) {
        pendingCr_ = true;  // the next block tells whether an LF follows
        heldBack = toLf_;
        break;
      }
      if (p[i + 1] == kLfByte) {
        PairAt(base_ + i, 1);
        i += 2;
      } else {
        LoneCrAt(base_ + i, kCrLf, kCrLf + 1, 1, false);
        ++i;
      }
    } else {  // SUB: the text ends here
      textEnded_ = true;
      hasSub_ = true;
      textEnd_ = base_ + i;
      // The masks pass over kept CRs without a word, and the last byte of a
      // piece may be one: a CR right before the SUB ends the text as kept.
      if (keepLoneCr_ && i > 0 && p[i - 1] == kCrByte) keptCrEnd_ = textEnd_;
      CheckAfterText(p, n, i);
      emitter_.EndBlock(textEnd_);
      return;
    }
  }
  if (watchLeads) CarryLeadRun(p, n);
  emitter_.EndBlock(base_ + n - (heldBack ? 1 : 0));
}

}  // namespace lorvex::stream_pass
