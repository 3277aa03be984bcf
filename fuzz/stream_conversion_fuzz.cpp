// The block-at-a-time engine against the literal line-by-line path and the
// model: the encoding decision (UTF-8, UTF-16, Shift-JIS, 8-bit, binary), the
// bytes, the outcome, the counts, the first changed line and the mark. Under
// both rules: every LF a line break (the command line's default), and the
// window program's rule (--keep-lf-after-lead-byte), whose reference is the
// line-by-line path with the code page's lead bytes, as for ConvertFile.
// Whatever a conversion gives, an inspection of it under the same rules
// finds nothing to change. The block size, the size of each read, deferred or
// immediate output, --force, the rule, --no-add-eol, whether Shift-JIS is
// told apart, the target (CR LF or LF) and whether a lone CR is kept come
// from the input;
// LORVEX_SCAN=portable in the environment runs the memchr scan instead of
// SSE2 (tools/fuzz runs both).
#include <algorithm>
#include <string>

#include "conversion/stream_conversion.h"
#include "differs.h"
#include "fuzz_case.h"
#include "literal_path.h"
#include "models.h"
#include "support/memory_file_system.h"

namespace lorvex::fuzz {
namespace {

class StringSource final : public ByteSource {
 public:
  StringSource(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min<std::size_t>({size, bytes_.size() - at_, step_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string_view bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Rebuilds the output as a file sink would: the unchanged prefix from the
// input, then what is written.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string_view input) : input_(input) {}
  void Begin(std::uint64_t prefix) override {
    Check(!begun, "Begin twice");
    Check(prefix <= input_.size(), "a prefix longer than the input");
    begun = true;
    out.assign(input_.substr(0, prefix));
  }
  void Write(const char* data, std::size_t size) override {
    Check(begun, "Write before Begin");
    out.append(data, size);
  }
  void Discard() override {
    begun = false;
    out.clear();
  }
  bool begun = false;
  std::string out;

 private:
  std::string_view input_;
};

ConversionOutcome ToOutcome(ModelOutcome outcome) {
  switch (outcome) {
    case ModelOutcome::Converted:
      return ConversionOutcome::Converted;
    case ModelOutcome::Unchanged:
      return ConversionOutcome::Unchanged;
    case ModelOutcome::Binary:
      return ConversionOutcome::Binary;
    case ModelOutcome::DataAfterEndOfText:
      return ConversionOutcome::DataAfterEndOfText;
  }
  return ConversionOutcome::Binary;
}

TextKind ToTextKind(ModelKind kind) {
  switch (kind) {
    case ModelKind::Ascii:
      return TextKind::Ascii;
    case ModelKind::Utf8:
      return TextKind::Utf8;
    case ModelKind::Utf16Le:
      return TextKind::Utf16Le;
    case ModelKind::Utf16Be:
      return TextKind::Utf16Be;
    case ModelKind::CodePage:
      return TextKind::CodePage;
    case ModelKind::EightBit:
      return TextKind::EightBit;
    case ModelKind::Binary:
      return TextKind::Binary;
  }
  return TextKind::Binary;
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  std::string_view file = c.text;
  // One more byte of choices, taken from the text when the last flag asks.
  std::uint8_t more = 0;
  if ((c.flags & 128) && !file.empty()) {
    more = static_cast<std::uint8_t>(file.front());
    file.remove_prefix(1);
  }
  const bool force = c.flags & 2;
  const LeadByteSet codePage = LeadBytesFrom(c.codePage);
  const ModelRules rules{(c.flags & 16) != 0, (c.flags & 32) == 0, (more & 1) != 0,
                         (more & 2) != 0};

  ConvertOptions options;
  options.codePageLeads = codePage;
  options.force = force;
  options.keepLfAfterLeadByte = rules.keepLfAfterLeadByte;
  options.addFinalBreak = rules.addFinalBreak;
  options.target = rules.toLf ? BreakTarget::Lf : BreakTarget::CrLf;
  options.keepLoneCr = rules.keepLoneCr;
  options.tellShiftJis = (c.flags & 64) != 0;
  options.deferOutput = (c.flags & 4) == 0;
  options.blockSize = c.bufferSize;
  // Reads of any size: 1 to 70 bytes, or as much as is asked for.
  const std::size_t step =
      c.flags & 8 ? 1 + c.flags % 7 + (more >> 2) : static_cast<std::size_t>(-1);

  const ModelFile model = ModelConvertFile(file, codePage, force, rules);
  // Not told apart, Shift-JIS is 8-bit text like any other.
  const ModelKind kind =
      model.kind == ModelKind::CodePage && !options.tellShiftJis ? ModelKind::EightBit : model.kind;
  const ModelCounts& counts = model.counts;
  const ConversionOutcome outcome = ToOutcome(model.outcome);
  const bool utf16 = kind == ModelKind::Utf16Le || kind == ModelKind::Utf16Be;
  if (outcome == ConversionOutcome::Converted || outcome == ConversionOutcome::Unchanged) {
    // The line-by-line path always adds the last break; without lead bytes
    // it takes every LF for a line break.
    if (!utf16 && rules.addFinalBreak && !rules.toLf && !rules.keepLoneCr) {
      const CodePageInfo literal = model.codePageLeads ? c.codePage : CodePageInfo{};
      Check(LiteralConvert(file, literal, 4096) == model.bytes,
            "the literal path differs from the model");
    }
  }

  StringSource source(file, step);
  StringSink sink(file);
  const TextReport report = ConvertStream(source, sink, options);
  DifferenceContext() = std::string("model: ") + TextKindName(ToTextKind(kind)) + ", outcome " +
                        std::to_string(static_cast<int>(outcome)) +
                        "; engine: " + TextKindName(report.kind) + ", outcome " +
                        std::to_string(static_cast<int>(report.outcome)) + ", " +
                        std::to_string(sink.out.size()) + " bytes out, " +
                        std::to_string(model.bytes.size()) + " expected\nfile:     " + Hex(file) +
                        "\nexpected: " + Hex(model.bytes) + "\ngot:      " + Hex(sink.out);
  Check(report.outcome == outcome, "ConvertStream: another outcome than the model's");
  Check(report.kind == ToTextKind(kind), "ConvertStream: another text kind than the model's");
  if (outcome == ConversionOutcome::Converted) {
    Check(sink.begun, "converted, but the sink was never begun");
    Check(sink.out == model.bytes, "ConvertStream differs from the model");
    Check(report.firstChangedLine == model.firstChange,
          "ConvertStream: another first changed line than the model's");
    Check(report.addsFinalBreak == model.addsFinalBreak,
          "ConvertStream: another answer on the last break");
  } else if (outcome == ConversionOutcome::Unchanged && !options.deferOutput) {
    // Output that is not deferred is all there, as for a filter.
    Check(sink.begun && sink.out == file, "an unchanged text was not passed through whole");
  } else {
    Check(!sink.begun, "the sink holds output for a file that is to stay as it is");
  }
  if (outcome != ConversionOutcome::Binary) {
    Check(report.size == file.size(), "ConvertStream: another size");
    Check(report.hasSub == counts.hasSub, "ConvertStream: another SUB answer");
    // NUL is a byte's matter; in UTF-16 it is half of many a character.
    if (!utf16) {
      Check(report.hasNul == (file.find('\0') != std::string_view::npos), "ConvertStream: NUL");
    }
    Check(report.breaks.crlf == counts.crlf && report.breaks.lf == counts.lf &&
              report.breaks.cr == counts.cr,
          "ConvertStream: other line-break counts than the model's");
    if (outcome != ConversionOutcome::DataAfterEndOfText) {
      Check(report.endsWithBreak == counts.endsWithBreak, "ConvertStream: another last break");
    }
    Check(report.hasBom == model.hasBom, "ConvertStream: another byte-order mark answer");
  }
  if (outcome != ConversionOutcome::Converted) {
    Check(report.firstChangedLine == 0 && !report.addsFinalBreak,
          "ConvertStream: a change told of a text it does not change");
  }

  // The same pass without output answers the same.
  StringSource again(file, step);
  const TextReport inspected = InspectStream(again, options);
  Check(inspected.outcome == report.outcome, "InspectStream: another outcome");
  Check(inspected.kind == report.kind, "InspectStream: another text kind");
  Check(inspected.firstChangedLine == report.firstChangedLine,
        "InspectStream: another first changed line");
  if (outcome != ConversionOutcome::Binary) {
    Check(inspected.breaks.crlf == report.breaks.crlf && inspected.breaks.lf == report.breaks.lf &&
              inspected.breaks.cr == report.breaks.cr,
          "InspectStream: other counts");
  }

  // Told the kind that a first look found, as the window program and the
  // command line do, the engine gives the same bytes.
  if (outcome == ConversionOutcome::Converted) {
    ConvertOptions told = options;
    told.kind = inspected.kind;
    StringSource third(file, step);
    StringSink toldSink(file);
    ConvertStream(third, toldSink, told);
    Check(toldSink.out == model.bytes, "told its kind, ConvertStream differs");
  }

  // A check of the result under the same rules finds what the model finds
  // there: nothing to change, but towards LF, where a kept CR before CR LF
  // makes a new CR LF, and the window program's rule reads a new LF after a
  // lead byte as half of a character. Not after --force: the result of a
  // forced odd-length UTF-16 file may have an even length, and so be read as
  // UTF-16 the next time.
  if (outcome == ConversionOutcome::Converted && !force) {
    StringSource result(sink.out, step);
    const TextReport after = InspectStream(result, options);
    const ConversionOutcome again =
        ToOutcome(ModelConvertFile(sink.out, codePage, force, rules).outcome);
    Check(again == ConversionOutcome::Unchanged ||
              (rules.toLf && (rules.keepLoneCr || rules.keepLfAfterLeadByte)),
          "the model changes what it converted");
    Check(after.outcome == again, "a check of the converted text differs from the model");
    Check(after.kind == report.kind, "the converted text is read as another kind");
  }
  return 0;
}
