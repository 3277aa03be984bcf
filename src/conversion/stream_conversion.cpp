// The pass's plan, its run over the blocks of the source and its report at
// the end: ConvertStream and InspectStream. The loops over a block's bytes
// and code units are in byte_pass.cpp, mask_pieces.cpp and utf16_pass.cpp.
#include "conversion/stream_conversion.h"

#include <algorithm>
#include <cstring>

#include "conversion/pass.h"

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

namespace stream_pass {
namespace {

constexpr std::size_t kMinBlock = 16;
// Most text files are small: the first block is read into a small buffer,
// and only a file that fills it gets buffers of the full block size.
constexpr std::size_t kFirstBlock = 16 * 1024;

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

}  // namespace

Pass::Pass(ByteSource& source, ByteSink* sink, const ConvertOptions& options, const Plan& plan)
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

}  // namespace stream_pass

namespace {

TextReport RunPasses(ByteSource& source, ByteSink* sink, const ConvertOptions& options) {
  using stream_pass::Pass;
  using stream_pass::PassResult;
  stream_pass::Plan plan = stream_pass::PlanFor(options);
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
