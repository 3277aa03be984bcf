#include "conversion/stream_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "conversion/block_scan.h"
#include "conversion/emitter.h"
#include "conversion/utf8_check.h"

namespace lorvex {

const char* TextKindName(TextKind kind) noexcept {
  switch (kind) {
    case TextKind::Ascii:
      return "ascii";
    case TextKind::Utf8:
      return "utf-8";
    case TextKind::Utf16Le:
      return "utf-16le";
    case TextKind::Utf16Be:
      return "utf-16be";
    case TextKind::CodePage:
      return "shift-jis";
    case TextKind::EightBit:
      return "8-bit";
    case TextKind::Binary:
      return "binary";
  }
  return "binary";
}

namespace {

constexpr std::size_t kMinBlock = 16;
// Most text files are small: the first block is read into a small buffer,
// and only a file that fills it gets buffers of the full block size.
constexpr std::size_t kFirstBlock = 16 * 1024;
// Set bits, without a call where the CPU's instruction may not be used.
inline std::uint64_t CountBits(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
}

// How one pass reads the bytes.
struct Plan {
  enum class Mode { Guess, Bytes, Utf16Le, Utf16Be } mode = Mode::Guess;
  bool useLeads = false;         // Bytes: respect the code page's lead bytes
  bool allowUtf16 = true;        // Guess: a byte-order mark may make it UTF-16
  std::optional<TextKind> kind;  // reported as given
};

Plan PlanFor(const ConvertOptions& options) {
  Plan plan;
  if (!options.kind) return plan;
  plan.kind = options.kind;
  switch (*options.kind) {
    case TextKind::Utf8:
      plan.mode = Plan::Mode::Bytes;
      break;
    case TextKind::Ascii:  // only UTF-8 with a byte of 0x80 or more drops the lead bytes
    case TextKind::CodePage:
    case TextKind::EightBit:
      plan.mode = Plan::Mode::Bytes;
      plan.useLeads = true;
      break;
    case TextKind::Utf16Le:
      plan.mode = Plan::Mode::Utf16Le;
      break;
    case TextKind::Utf16Be:
      plan.mode = Plan::Mode::Utf16Be;
      break;
    case TextKind::Binary:
      // Forced binary follows the same rules as text: UTF-8 or code page.
      plan.mode = Plan::Mode::Guess;
      plan.allowUtf16 = false;
      break;
  }
  return plan;
}

struct PassResult {
  TextReport report;
  std::optional<Plan> restart;  // the pass must run again with this plan
};

// Reads until the buffer is full or the source is exhausted, so that a block
// is never short but at the end.
std::size_t Fill(ByteSource& source, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = source.Read(buffer + got, size - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

constexpr char kCrLf[] = "\r\n";

// CR and LF as UTF-16 code units.
const char* Utf16Cr(bool littleEndian) noexcept { return littleEndian ? "\r\0" : "\0\r"; }
const char* Utf16Lf(bool littleEndian) noexcept { return littleEndian ? "\n\0" : "\0\n"; }

// One pass over the source. `sink` is null for an inspection.
class Pass {
 public:
  Pass(ByteSource& source, ByteSink* sink, const ConvertOptions& options, const Plan& plan)
      : source_(source),
        sink_(sink),
        options_(options),
        plan_(plan),
        block_(std::max(options.blockSize, kMinBlock)),
        fill_(std::min(block_, kFirstBlock)),
        buffer_(new char[fill_ + kSlack + 64]),
        emitter_(sink, options.deferOutput, fill_),
        sse2_(UseSse2Scan()),
        maskWay_(ChosenMaskWay()),
        toLf_(options.target == BreakTarget::Lf),
        keepLoneCr_(options.keepLoneCr),
        labelShiftJis_(options.tellShiftJis &&
                       options.codePageLeads == LeadBytesFrom(kShiftJisCodePage)) {
    // Without the window program's rule the lead bytes never matter to a
    // line break, and are not watched at all.
    for (unsigned b = 0; b < 256 && options.keepLfAfterLeadByte; ++b) {
      lead_[b] = options.codePageLeads.Contains(static_cast<std::uint8_t>(b));
      anyLead_ = anyLead_ || lead_[b];
    }
    // A CR or an LF is never a lead byte, whatever a code page claims.
    lead_[static_cast<unsigned char>(kCrByte)] = false;
    lead_[static_cast<unsigned char>(kLfByte)] = false;
  }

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

  // Whether the byte at `i` follows an odd run of lead bytes, counted back to
  // a byte that is not a lead byte or to the start of the text: then it is the
  // second half of a two-byte character. CR and LF are never lead bytes, so a
  // run never reaches back past a line end.
  bool FollowsOddLeadRun(const char* p, std::size_t i) const noexcept {
    std::size_t j = i;
    while (j > 0 && IsLead(p[j - 1])) --j;
    const bool odd = ((i - j) & 1) != 0;
    return j == 0 ? odd != carriedOddRun_ : odd;
  }
  void CarryLeadRun(const char* p, std::size_t n) noexcept {
    std::size_t j = n;
    while (j > 0 && IsLead(p[j - 1])) --j;
    const bool odd = ((n - j) & 1) != 0;
    carriedOddRun_ = j == 0 ? odd != carriedOddRun_ : odd;
  }

  // The plan of a second pass that reads the bytes with the code page's lead
  // bytes from the start.
  Plan WithLeadBytes() const noexcept {
    Plan again = plan_;
    again.useLeads = true;
    again.allowUtf16 = false;
    return again;
  }

  void BytesBlock(const char* p, std::size_t n);
  // Every LF a break: 64 bytes at a time from `i` while no SUB and no lone
  // CR to change is in sight; returns where the bytes need a closer look.
  std::size_t MaskPieces(const char* p, std::size_t i, std::size_t n);
  void Utf16Block(const unsigned char* p, std::size_t n, bool littleEndian);
  // After the end mark only more end marks may follow.
  void CheckUtf16AfterText(const unsigned char* p, std::size_t from, std::size_t n,
                           bool littleEndian) noexcept;
  void CheckAfterText(const char* p, std::size_t n, std::size_t from) noexcept;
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
  emitter_.EndBlock(base_ + n - (heldBack ? 2 : 0));
}

PassResult Pass::Run() {
  char* buffer = AlignedBuffer();
  bool first = true;
  bool exhausted = false;   // a short fill: the source has nothing more
  std::size_t carried = 0;  // UTF-16: a byte of a unit cut by the block's end
  for (;;) {
    const std::size_t got = exhausted ? 0 : Fill(source_, buffer + carried, fill_);
    exhausted = got < fill_;
    const std::size_t n = carried + got;
    if (first) {
      first = false;
      if (plan_.mode == Plan::Mode::Guess && plan_.allowUtf16 && n >= 2) {
        const auto b0 = static_cast<unsigned char>(buffer[0]);
        const auto b1 = static_cast<unsigned char>(buffer[1]);
        if (b0 == 0xFF && b1 == 0xFE) plan_.mode = Plan::Mode::Utf16Le;
        if (b0 == 0xFE && b1 == 0xFF) plan_.mode = Plan::Mode::Utf16Be;
      }
      utf8Mark_ = n >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0;
    }
    if (got == 0 && carried == 0) break;
    const bool utf16 = plan_.mode == Plan::Mode::Utf16Le || plan_.mode == Plan::Mode::Utf16Be;
    if (got == 0) {  // UTF-16 with one byte left over: an odd length
      oddUtf16_ = true;
      base_ += n;
      break;
    }
    if (!utf16 && !hasNul_ && std::memchr(buffer, 0, n) != nullptr) {
      hasNul_ = true;
      if (sink_ && !options_.force) {
        base_ += n;
        return Finish();
      }
    }
    std::size_t whole = n;
    if (utf16) {
      whole = n & ~std::size_t{1};
    }
    emitter_.StartBlock(buffer, base_);
    if (textEnded_) {
      if (utf16) {
        CheckUtf16AfterText(reinterpret_cast<const unsigned char*>(buffer), 0, whole,
                            plan_.mode == Plan::Mode::Utf16Le);
      } else {
        if (plan_.mode == Plan::Mode::Guess) Look(buffer, n);
        CheckAfterText(buffer, n, 0);
      }
    } else if (utf16) {
      Utf16Block(reinterpret_cast<const unsigned char*>(buffer), whole,
                 plan_.mode == Plan::Mode::Utf16Le);
    } else {
      BytesBlock(buffer, n);
      if (divergent_ && plan_.useLeads && plan_.mode == Plan::Mode::Guess) {
        emitter_.Discard();
        return PassResult{{}, WithLeadBytes()};
      }
    }
    base_ += whole;
    carried = n - whole;
    const char carriedByte = carried ? buffer[whole] : '\0';
    if (!exhausted && fill_ < block_) {
      fill_ = block_;
      buffer_.reset(new char[fill_ + kSlack + 64]);
      buffer = AlignedBuffer();
      emitter_.Reserve(fill_);
    }
    if (carried) buffer[0] = carriedByte;
  }
  return Finish();
}

PassResult Pass::Finish() {
  PassResult result;
  TextReport& report = result.report;
  report.size = base_;
  report.hasNul = hasNul_;
  report.hasSub = hasSub_;

  const bool utf16 = plan_.mode == Plan::Mode::Utf16Le || plan_.mode == Plan::Mode::Utf16Be;
  if (plan_.mode == Plan::Mode::Guess) {
    utf8_.Finish();
    shiftJis_.Finish();
  }
  if (plan_.kind) {
    report.kind = *plan_.kind;
  } else if (oddUtf16_) {
    report.kind = TextKind::Binary;
  } else if (utf16) {
    report.kind = plan_.mode == Plan::Mode::Utf16Le ? TextKind::Utf16Le : TextKind::Utf16Be;
  } else {
    if (hasNul_) {
      report.kind = TextKind::Binary;
    } else if (!utf8_.SawHighByte()) {
      report.kind = TextKind::Ascii;
    } else {
      report.kind = utf8_.Valid()                                  ? TextKind::Utf8
                    : labelShiftJis_ && shiftJis_.IsShiftJisText() ? TextKind::CodePage
                                                                   : TextKind::EightBit;
    }
  }
  report.hasBom = report.kind == TextKind::Utf16Le || report.kind == TextKind::Utf16Be ||
                  (report.kind == TextKind::Utf8 && utf8Mark_);
  const bool binary = (hasNul_ && !utf16) || oddUtf16_;
  if (binary && !options_.force && sink_) {
    report.outcome = ConversionOutcome::Binary;
    emitter_.Discard();
    return result;
  }
  // Only UTF-8 with a byte of 0x80 or more is read without lead bytes; if the
  // guess read an LF as a line break that the code page takes as half of a
  // character, the pass runs again with the code page's rules.
  const bool utf8Rules = utf8_.Valid() && utf8_.SawHighByte();
  if (plan_.mode == Plan::Mode::Guess && divergent_ && !utf8Rules) {
    emitter_.Discard();
    result.restart = WithLeadBytes();
    return result;
  }
  if (oddUtf16_) {
    if (!options_.force) {  // an inspection: binary, and nothing counted
      report.outcome = ConversionOutcome::Binary;
      return result;
    }
    // Forced: the bytes as they are, by the byte rules.
    Plan again;
    again.mode = Plan::Mode::Guess;
    again.allowUtf16 = false;
    again.kind = TextKind::Binary;
    emitter_.Discard();
    result.restart = again;
    return result;
  }

  const std::uint64_t textEnd = textEnded_ ? textEnd_ : base_;
  const bool littleEndian = plan_.mode == Plan::Mode::Utf16Le;
  const std::size_t width = utf16 ? 2 : 1;
  const char* const crUnit = utf16 ? Utf16Cr(littleEndian) : kCrLf;
  const char* const lfUnit = utf16 ? Utf16Lf(littleEndian) : kCrLf + 1;
  if (pendingCr_) {  // a CR at the very end of the text
    pendingCr_ = false;
    emitter_.StartBlock(nullptr, textEnd);
    LoneCrAt(textEnd - width, crUnit, lfUnit, width, toLf_);
  }
  report.breaks = counts_;
  report.endsWithBreak = textEnd == 0 || breakEnd_ == textEnd;
  // A break after a kept CR would make CR CR LF, or towards LF a CR LF that
  // the next run turns into LF: such a last line stays as it is.
  const bool endsWithKeptCr = textEnd != 0 && keptCrEnd_ == textEnd;
  if (binary && !options_.force) {  // an inspection: the counts are told all the same
    report.outcome = ConversionOutcome::Binary;
    return result;
  }

  if (dataAfterSub_) {
    report.outcome = ConversionOutcome::DataAfterEndOfText;
    emitter_.Discard();
    return result;
  }
  emitter_.StartBlock(nullptr, textEnd);
  report.addsFinalBreak = !report.endsWithBreak && options_.addFinalBreak && !endsWithKeptCr;
  if (report.addsFinalBreak) {
    NoteChange();
    if (!toLf_) emitter_.Insert(textEnd, crUnit, width);
    emitter_.Insert(textEnd, lfUnit, width);
  }
  if (textEnd < base_) {
    NoteChange();
    emitter_.Drop(textEnd);
  }
  emitter_.EndBlock(textEnd);
  if (emitter_.Changed()) {
    report.outcome = ConversionOutcome::Converted;
    report.firstChangedLine = firstChange_;
  } else {
    report.outcome = ConversionOutcome::Unchanged;
  }
  return result;
}

TextReport RunPasses(ByteSource& source, ByteSink* sink, const ConvertOptions& options) {
  Plan plan = PlanFor(options);
  if (plan.kind == TextKind::Binary && !options.force && sink) {
    TextReport report;
    report.kind = TextKind::Binary;
    report.outcome = ConversionOutcome::Binary;
    return report;
  }
  for (;;) {
    Pass pass(source, sink, options, plan);
    PassResult result = pass.Run();
    if (!result.restart) return result.report;
    plan = *result.restart;
    source.Rewind();
  }
}

}  // namespace

TextReport ConvertStream(ByteSource& source, ByteSink& sink, const ConvertOptions& options) {
  return RunPasses(source, &sink, options);
}

TextReport InspectStream(ByteSource& source, const ConvertOptions& options) {
  return RunPasses(source, nullptr, options);
}

}  // namespace lorvex
