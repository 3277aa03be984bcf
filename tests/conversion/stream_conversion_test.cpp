#include "conversion/stream_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>

#include "conversion/block_scan.h"

namespace lorvex {
namespace {

using namespace std::string_literals;

const LeadByteSet kJapanese = LeadBytesFrom(*CodePageByName("932"));

class StringSource final : public ByteSource {
 public:
  // `step` limits each read, to cut the text anywhere a pipe would.
  explicit StringSource(std::string bytes, std::size_t step = 0)
      : bytes_(std::move(bytes)), step_(step) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - at_);
    if (step_) n = std::min(n, step_);
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }
  void Rewind() override {
    at_ = 0;
    ++rewinds;
  }
  int rewinds = 0;

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Rebuilds the whole output from what the sink is told, the way a file sink
// copies the unchanged prefix from the source.
class StringSink final : public ByteSink {
 public:
  // A copy: a sink made from a temporary string outlives it.
  explicit StringSink(std::string input) : input_(std::move(input)) {}
  void Begin(std::uint64_t prefix) override {
    if (begun) throw std::logic_error("Begin twice");
    begun = true;
    prefixes.push_back(prefix);
    out = input_.substr(0, prefix);
  }
  void Write(const char* data, std::size_t size) override {
    if (!begun) throw std::logic_error("Write before Begin");
    out.append(data, size);
  }
  void Discard() override {
    begun = false;
    out.clear();
    ++discards;
  }
  bool begun = false;
  std::string out;
  std::vector<std::uint64_t> prefixes;
  int discards = 0;

 private:
  std::string input_;
};

// The rules written plainly, a byte at a time, for comparison only.
struct ModelResult {
  ConversionOutcome outcome;
  TextKind kind;
  std::string out;
};

bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int need;
    unsigned lo = 0x80, hi = 0xBF;
    if (b < 0x80)
      need = 0;
    else if (b >= 0xC2 && b <= 0xDF)
      need = 1;
    else if (b == 0xE0)
      need = 2, lo = 0xA0;
    else if (b == 0xED)
      need = 2, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF)
      need = 2;
    else if (b == 0xF0)
      need = 3, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
      need = 3;
    else if (b == 0xF4)
      need = 3, hi = 0x8F;
    else
      return false;
    for (int k = 1; k <= need; ++k) {
      if (i + k >= s.size()) return false;
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    i += need + 1;
  }
  return true;
}

// Shift-JIS as code page 932 has it, with at least one two-byte character.
bool ShiftJisText(const std::string& s) {
  bool twoByte = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 == s.size()) return false;
    const auto t = static_cast<unsigned char>(s[++i]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    twoByte = true;
  }
  return twoByte;
}

// How the model reads the line breaks.
struct ModelRules {
  bool keepLfAfterLeadByte = false;
  bool addFinalBreak = true;
  bool toLf = false;        // the target is LF
  bool keepLoneCr = false;  // a CR without an LF after it is a plain byte
};

// Converts units of `width` bytes; `unit(i)` reads the unit at byte i.
template <class Unit>
ModelResult ModelUnits(const std::string& in, std::size_t width, Unit unit,
                       const LeadByteSet& leads, const std::string& cr, const std::string& lf,
                       ModelRules rules) {
  std::size_t end = in.size();
  for (std::size_t i = 0; i + width <= in.size(); i += width) {
    if (unit(i) == 0x1A) {
      end = i;
      for (std::size_t j = i; j + width <= in.size(); j += width) {
        if (unit(j) != 0x1A) return {ConversionOutcome::DataAfterEndOfText, {}, {}};
      }
      break;
    }
  }
  std::string out;
  const std::string lineBreak = rules.toLf ? lf : cr + lf;
  bool endsWithBreak = true;
  bool endsWithKeptCr = false;
  for (std::size_t i = 0; i < end;) {
    const unsigned u = unit(i);
    endsWithBreak = false;
    endsWithKeptCr = false;
    if (u == '\r') {
      const bool pair = i + width < end && unit(i + width) == '\n';
      if (!pair && rules.keepLoneCr) {
        out += cr;
        endsWithKeptCr = true;
      } else {
        out += lineBreak;
        endsWithBreak = true;
      }
      i += pair ? 2 * width : width;
    } else if (u == '\n') {
      out += lineBreak;
      i += width;
      endsWithBreak = true;
    } else if (width == 1 && u != '\r' && u != '\n' &&
               leads.Contains(static_cast<std::uint8_t>(u))) {
      // A lead byte takes the next byte along, unless that ends the line.
      const std::size_t n = i + 1 < end && in[i + 1] != '\r' ? 2 : 1;
      out += in.substr(i, n);
      i += n;
    } else {
      out += in.substr(i, width);
      i += width;
    }
  }
  if (!endsWithBreak && !endsWithKeptCr && rules.addFinalBreak) out += lineBreak;
  return {out == in ? ConversionOutcome::Unchanged : ConversionOutcome::Converted, {}, out};
}

ModelResult Model(const std::string& in, const LeadByteSet& codePage, ModelRules rules = {}) {
  const bool le = in.size() >= 2 && in[0] == '\xFF' && in[1] == '\xFE';
  const bool be = in.size() >= 2 && in[0] == '\xFE' && in[1] == '\xFF';
  ModelResult r;
  TextKind kind;
  if ((le || be) && in.size() % 2 == 0) {
    kind = le ? TextKind::Utf16Le : TextKind::Utf16Be;
    const auto unit = [&](std::size_t i) -> unsigned {
      const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
      return le ? a | b << 8 : a << 8 | b;
    };
    r = ModelUnits(in, 2, unit, codePage, le ? "\r\0"s : "\0\r"s, le ? "\n\0"s : "\0\n"s, rules);
  } else if (in.find('\0') != std::string::npos || le || be) {
    return {ConversionOutcome::Binary, TextKind::Binary, {}};
  } else {
    bool high = false;
    for (char c : in) high = high || static_cast<unsigned char>(c) >= 0x80;
    const bool shiftJis = codePage == kJapanese && ShiftJisText(in);
    kind = !high           ? TextKind::Ascii
           : ValidUtf8(in) ? TextKind::Utf8
           : shiftJis      ? TextKind::CodePage
                           : TextKind::EightBit;
    const LeadByteSet none;
    const auto unit = [&](std::size_t i) -> unsigned { return static_cast<unsigned char>(in[i]); };
    // Only the window program's rule looks at lead bytes at all.
    LeadByteSet leads = kind == TextKind::Utf8 || !rules.keepLfAfterLeadByte ? none : codePage;
    r = ModelUnits(in, 1, unit, leads, "\r", "\n", rules);
  }
  r.kind = kind;
  if (r.outcome == ConversionOutcome::DataAfterEndOfText) r.out.clear();
  return r;
}

struct Result {
  TextReport report;
  std::string out;
};

Result Convert(const std::string& in, const LeadByteSet& leads = kJapanese,
               std::size_t block = 256 * 1024, std::size_t step = 0, bool defer = true,
               ModelRules rules = {}) {
  StringSource source(in, step);
  StringSink sink(in);
  ConvertOptions options;
  options.codePageLeads = leads;
  options.blockSize = block;
  options.deferOutput = defer;
  options.keepLfAfterLeadByte = rules.keepLfAfterLeadByte;
  options.addFinalBreak = rules.addFinalBreak;
  options.target = rules.toLf ? BreakTarget::Lf : BreakTarget::CrLf;
  options.keepLoneCr = rules.keepLoneCr;
  options.tellShiftJis = true;
  Result r{ConvertStream(source, sink, options), sink.out};
  if (r.report.outcome == ConversionOutcome::Unchanged) {
    if (defer) {
      EXPECT_FALSE(sink.begun) << "an unchanged text was written";
    } else {
      EXPECT_EQ(sink.out, in);
    }
    r.out = in;
  } else if (r.report.outcome != ConversionOutcome::Converted) {
    EXPECT_FALSE(sink.begun) << "a text left alone kept output";
    r.out.clear();
  }
  return r;
}

struct Case {
  const char* what;
  std::string in, out;
  TextKind kind;
  ConversionOutcome outcome = ConversionOutcome::Converted;
  // With the window program's rule, when it differs.
  std::optional<std::string> windowOut = std::nullopt;
};

const Case kCases[] = {
    {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n", TextKind::Ascii, ConversionOutcome::Unchanged},
    {"lone CR", "a\rb\r", "a\r\nb\r\n", TextKind::Ascii},
    {"no final break", "a\rb", "a\r\nb\r\n", TextKind::Ascii},
    {"Unix text gains no empty line", "a\nb\n", "a\r\nb\r\n", TextKind::Ascii},
    {"LF CR", "\n\r", "\r\n\r\n", TextKind::Ascii},
    {"empty", "", "", TextKind::Ascii, ConversionOutcome::Unchanged},
    {"end marks dropped", "a\r\n\x1A\x1A", "a\r\n", TextKind::Ascii},
    {"data after SUB",
     "a\n\x1A"
     "b",
     "", TextKind::Ascii, ConversionOutcome::DataAfterEndOfText},
    // Under code page 932. 0x82 0x0A is no Shift-JIS character; the window
    // program keeps the LF all the same.
    {"LF after a lead byte", "x\x82\n", "x\x82\r\n", TextKind::EightBit,
     ConversionOutcome::Converted, "x\x82\n\r\n"},
    // 表 (0x95 0x5C) before a real LF.
    {"character then LF", "\x95\x5c\n", "\x95\x5c\r\n", TextKind::CodePage},
    {"lead before CR", "\x82\r\n", "\x82\r\n", TextKind::EightBit, ConversionOutcome::Unchanged},
    {"two leads then LF", "\x82\x82\n", "\x82\x82\r\n", TextKind::CodePage},
    {"invalid sequence", "\xFD\xFE\n\x82", "\xFD\xFE\r\n\x82\r\n", TextKind::EightBit},
    // 漢字 LF in EUC-JP: 0xFA is a Shift-JIS lead byte.
    {"EUC-JP", "\xB4\xC1\xBB\xFA\n", "\xB4\xC1\xBB\xFA\r\n", TextKind::EightBit,
     ConversionOutcome::Converted, "\xB4\xC1\xBB\xFA\n\r\n"},
    // café LF in Latin-1: 0xE9 is a Shift-JIS lead byte.
    {"Latin-1", "caf\xE9\n", "caf\xE9\r\n", TextKind::EightBit, ConversionOutcome::Converted,
     "caf\xE9\n\r\n"},
    // ｱｲ in half-width katakana: valid, but no two-byte character.
    {"half-width katakana only", "\xB1\xB2\n", "\xB1\xB2\r\n", TextKind::EightBit},
    // 日 and then a lead byte cut off by the end.
    {"lead byte at the end", "\x93\xFA\n\x93", "\x93\xFA\r\n\x93\r\n", TextKind::EightBit},
    // UTF-8: 。 (E3 80 82), 能 (E8 83 BD), 表 (E8 A1 A8), 😀 (F0 9F 98 80).
    {"UTF-8 full stop", "\xE3\x80\x82\n\xE3\x80\x82\n", "\xE3\x80\x82\r\n\xE3\x80\x82\r\n",
     TextKind::Utf8},
    {"UTF-8 with BOM", "\xEF\xBB\xBF\xE8\x83\xBD\n\xE8\xA1\xA8",
     "\xEF\xBB\xBF\xE8\x83\xBD\r\n\xE8\xA1\xA8\r\n", TextKind::Utf8},
    {"UTF-8 emoji, mixed breaks", "\xF0\x9F\x98\x80\r\xC3\xA9\n\r\n",
     "\xF0\x9F\x98\x80\r\n\xC3\xA9\r\n\r\n", TextKind::Utf8},
    {"cut-off UTF-8", "\xE3\x80\x82\n\xE3\x80", "\xE3\x80\x82\r\n\xE3\x80\r\n", TextKind::EightBit,
     ConversionOutcome::Converted, "\xE3\x80\x82\n\xE3\x80\r\n"},
    // UTF-16 LE: 日 (U+65E5), CR alone, U+0A0A and U+0D0A are no breaks.
    {"UTF-16LE", "\xFF\xFE\xE5\x65\n\0\r\0"s, "\xFF\xFE\xE5\x65\r\0\n\0\r\0\n\0"s,
     TextKind::Utf16Le},
    {"UTF-16LE CR LF stays",
     "\xFF\xFE"
     "a\0\r\0\n\0"s,
     "\xFF\xFE"
     "a\0\r\0\n\0"s,
     TextKind::Utf16Le, ConversionOutcome::Unchanged},
    {"UTF-16LE U+0A0A U+0D0A", "\xFF\xFE\n\n\n\r"s, "\xFF\xFE\n\n\n\r\r\0\n\0"s, TextKind::Utf16Le},
    {"UTF-16BE", "\xFE\xFF\0a\0\n\0b"s, "\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n"s, TextKind::Utf16Be},
    {"UTF-16 end mark",
     "\xFF\xFE"
     "a\0\x1A\0"s,
     "\xFF\xFE"
     "a\0\r\0\n\0"s,
     TextKind::Utf16Le},
    {"UTF-16 data after end mark",
     "\xFF\xFE"
     "a\0\x1A\0"
     "b\0"s,
     "", TextKind::Utf16Le, ConversionOutcome::DataAfterEndOfText},
    {"UTF-16 odd length",
     "\xFF\xFE"
     "a\0\n"s,
     "", TextKind::Binary, ConversionOutcome::Binary},
    {"NUL is binary", "PNG\r\n\x1A\n\0\0"s, "", TextKind::Binary, ConversionOutcome::Binary},
};

TEST(StreamConversion, Cases) {
  for (const Case& c : kCases) {
    for (const bool window : {false, true}) {
      const std::string& out = window && c.windowOut ? *c.windowOut : c.out;
      for (std::size_t block : {16, 17, 4096}) {
        for (bool defer : {true, false}) {
          const Result r = Convert(c.in, kJapanese, block, 3, defer, {window, true});
          EXPECT_EQ(r.out, out) << c.what << " block " << block << (window ? " window" : "");
          EXPECT_EQ(r.report.kind, c.kind) << c.what;
          EXPECT_EQ(r.report.outcome, c.outcome) << c.what;
        }
      }
    }
  }
}

// Where the first change is, what it is, and what the file starts with.
TEST(StreamConversion, ReportsTheFirstChangedLineAndTheMark) {
  struct ReportCase {
    const char* what;
    std::string in;
    bool addFinalBreak;
    ConversionOutcome outcome;
    std::uint64_t line;
    bool addsFinalBreak;
    bool hasBom = false;
  };
  const ReportCase cases[] = {
      {"lone LF on line 3", "a\r\nb\r\nc\nd\r\n", true, ConversionOutcome::Converted, 3, false},
      {"lone CR on line 2", "a\r\nb\rc\n", true, ConversionOutcome::Converted, 2, false},
      {"lone CR at the very end", "a\r\nb\r", true, ConversionOutcome::Converted, 2, false},
      {"lone LF first", "\na\r\n", true, ConversionOutcome::Converted, 1, false},
      {"no final break", "a\r\nb\r\nc", true, ConversionOutcome::Converted, 3, true},
      {"no final break, not added", "a\r\nb\r\nc", false, ConversionOutcome::Unchanged, 0, false},
      {"no final break, not added, a lone LF", "a\r\nb\nc", false, ConversionOutcome::Converted, 2,
       false},
      {"SUB after the last break", "a\r\nb\r\n\x1A", true, ConversionOutcome::Converted, 3, false},
      {"SUB ends the last line", "a\r\nb\x1A\x1A", false, ConversionOutcome::Converted, 2, false},
      {"CR LF only", "a\r\n\r\n", true, ConversionOutcome::Unchanged, 0, false},
      {"UTF-8 mark", "\xEF\xBB\xBFx\r\n", true, ConversionOutcome::Unchanged, 0, false, true},
      // EF BB BF before bytes that are no UTF-8 is no mark.
      {"no UTF-8 after the mark", "\xEF\xBB\xBF\xFF\r\n", true, ConversionOutcome::Unchanged, 0,
       false, false},
      // UTF-16LE: a, CR LF, b, LF.
      {"UTF-16",
       "\xFF\xFE"
       "a\0\r\0\n\0b\0\n\0"s,
       true, ConversionOutcome::Converted, 2, false, true},
      {"UTF-16, no final break",
       "\xFF\xFE"
       "a\0"s,
       true, ConversionOutcome::Converted, 1, true, true},
  };
  for (const ReportCase& c : cases) {
    for (std::size_t block : {16, 4096}) {
      const Result r = Convert(c.in, kJapanese, block, 1, true, {false, c.addFinalBreak});
      EXPECT_EQ(r.report.outcome, c.outcome) << c.what;
      EXPECT_EQ(r.report.firstChangedLine, c.line) << c.what;
      EXPECT_EQ(r.report.addsFinalBreak, c.addsFinalBreak) << c.what;
      EXPECT_EQ(r.report.hasBom, c.hasBom) << c.what;
    }
  }
}

// Towards LF, and with a lone CR kept: the bytes, the counts and the first
// line that changes, with CRs at the seam of two blocks (16 bytes each) and
// in both kinds of UTF-16.
TEST(StreamConversion, TargetsAndKeptLoneCr) {
  enum Rule { Lf, KeepCr, LfKeepCr, LfWindow };
  struct TargetCase {
    const char* what;
    Rule rule;
    std::string in, out;  // out == in: nothing to change
    std::uint64_t crlf, lf, cr, firstLine;
    TextKind kind = TextKind::Ascii;
    bool force = false;
  };
  const std::string a15(15, 'a');  // the next byte is the last of the first block
  const std::string a63(63, 'a');  // the next byte is the last of a piece of 64
  const std::string le6 = "\xFF\xFE" + std::string("a\0a\0a\0a\0a\0a\0"s);  // 14 bytes
  const std::string be6 = "\xFE\xFF" + std::string("\0a\0a\0a\0a\0a\0a"s);
  const TargetCase cases[] = {
      {"CR LF to LF", Lf, "a\r\nb\r\n", "a\nb\n", 2, 0, 0, 1},
      {"LF stays", Lf, "a\nb\n", "a\nb\n", 0, 2, 0, 0},
      {"lone CRs to LF", Lf, "a\nb\rc\r", "a\nb\nc\n", 0, 1, 2, 2},
      {"LF added at the end", Lf, "a\nb", "a\nb\n", 0, 1, 0, 2},
      {"CR LF then lone CR", Lf, "a\r\n\rb", "a\n\nb\n", 1, 0, 1, 1},
      {"LF CR", Lf, "\n\r", "\n\n", 0, 1, 1, 2},
      {"CR at the very end", Lf, "a\nb\r", "a\nb\n", 0, 1, 1, 2},
      {"end marks dropped", Lf, "a\n\x1A\x1A", "a\n", 0, 1, 0, 2},
      {"data after the end mark", Lf,
       "a\r\n\x1A"
       "b",
       "a\r\n\x1A"
       "b",
       1, 0, 0, 0},
      {"kept CR", KeepCr, "a\rb\r\n", "a\rb\r\n", 1, 0, 0, 0},
      {"kept CR, lone LF after it", KeepCr, "a\rb\nc\r\n", "a\rb\r\nc\r\n", 1, 1, 0, 1},
      {"kept CR, CR CR LF", KeepCr, "\r\r\n", "\r\r\n", 1, 0, 0, 0},
      {"kept CR at the very end: no break after it", KeepCr, "a\nb\r", "a\r\nb\r", 0, 1, 0, 1},
      {"kept CR before the end marks", KeepCr, "a\r\x1A", "a\r", 0, 0, 0, 1},
      {"kept CR, no final break", KeepCr, "a\rb", "a\rb\r\n", 0, 0, 0, 1},
      {"towards LF, CR LF goes, a lone CR stays", LfKeepCr, "a\rb\r\nc\r", "a\rb\nc\r", 1, 0, 0, 1},
      {"towards LF, a kept CR at the end stays", LfKeepCr, "a\nb\r", "a\nb\r", 0, 1, 0, 0},
      {"towards LF, kept CR and end marks", LfKeepCr, "a\r\x1A", "a\r", 0, 0, 0, 1},
      // The seam: byte 15 ends the first block of 16.
      {"seam: CR LF", Lf, a15 + "\r\nb\n", a15 + "\nb\n", 1, 1, 0, 1},
      {"seam: lone CR", Lf, a15 + "\rb\n", a15 + "\nb\n", 0, 1, 1, 1},
      {"seam: CR at the very end", Lf, a15 + "\r", a15 + "\n", 0, 0, 1, 1},
      {"seam: CR then the end mark", Lf, a15 + "\r\x1A", a15 + "\n", 0, 0, 1, 1},
      {"seam: kept CR", LfKeepCr, a15 + "\rb\n", a15 + "\rb\n", 0, 1, 0, 0},
      {"seam: kept CR, CR LF after it", LfKeepCr, a15 + "\r\r\n", a15 + "\r\n", 1, 0, 0, 1},
      {"seam: kept CR LF", LfKeepCr, a15 + "\r\nb", a15 + "\nb\n", 1, 0, 0, 1},
      {"seam: kept CR at the very end", LfKeepCr, a15 + "\r", a15 + "\r", 0, 0, 0, 0},
      {"seam: kept CR then the end mark", LfKeepCr, a15 + "\r\x1A", a15 + "\r", 0, 0, 0, 1},
      {"seam: kept CR towards CR LF", KeepCr, a15 + "\rb\n", a15 + "\rb\r\n", 0, 1, 0, 1},
      // A kept CR that ends a piece of 64, with the end mark after it.
      {"piece: kept CR then the end mark", LfKeepCr, a63 + "\r\x1A", a63 + "\r", 0, 0, 0, 1},
      {"piece: kept CR then the end mark, CR LF", KeepCr, a63 + "\r\x1A", a63 + "\r", 0, 0, 0, 1},
      // UTF-16LE: a CR LF b CR; UTF-16BE: a CR b.
      {"UTF-16LE", Lf,
       "\xFF\xFE"
       "a\0\r\0\n\0b\0\r\0"s,
       "\xFF\xFE"
       "a\0\n\0b\0\n\0"s,
       1, 0, 1, 1, TextKind::Utf16Le},
      {"UTF-16BE", Lf, "\xFE\xFF\0a\0\r\0b"s, "\xFE\xFF\0a\0\n\0b\0\n"s, 0, 0, 1, 1,
       TextKind::Utf16Be},
      {"UTF-16BE, kept CR", LfKeepCr, "\xFE\xFF\0a\0\r\0b"s, "\xFE\xFF\0a\0\r\0b\0\n"s, 0, 0, 0, 1,
       TextKind::Utf16Be},
      {"UTF-16LE, U+0D0A is no CR LF", Lf, "\xFF\xFE\n\r\n\0"s, "\xFF\xFE\n\r\n\0"s, 0, 1, 0, 0,
       TextKind::Utf16Le},
      {"UTF-16LE end mark", Lf,
       "\xFF\xFE"
       "a\0\r\0\x1A\0"s,
       "\xFF\xFE"
       "a\0\n\0"s,
       0, 0, 1, 1, TextKind::Utf16Le},
      {"UTF-16LE seam: CR LF", Lf, le6 + "\r\0\n\0"s, le6 + "\n\0"s, 1, 0, 0, 1, TextKind::Utf16Le},
      {"UTF-16BE seam: kept CR", LfKeepCr, be6 + "\0\r\0b"s, be6 + "\0\r\0b\0\n"s, 0, 0, 0, 1,
       TextKind::Utf16Be},
      {"UTF-16LE seam: kept CR at the end", LfKeepCr, le6 + "\r\0"s, le6 + "\r\0"s, 0, 0, 0, 0,
       TextKind::Utf16Le},
      // Shift-JIS: 表 (95 5C) and ソ (83 5C) end in a trail byte that reads as
      // a backslash; 能 (94 5C), ｱ (B1).
      {"Shift-JIS", Lf, "\x95\x5C\r\n\x83\x5C\r\xB1\x94\x5C", "\x95\x5C\n\x83\x5C\n\xB1\x94\x5C\n",
       1, 0, 1, 1, TextKind::CodePage},
      {"Shift-JIS at the seam", Lf, a15 + "\r\n\x95\x5C\r", a15 + "\n\x95\x5C\n", 1, 0, 1, 1,
       TextKind::CodePage},
      // 0x82 then LF is no Shift-JIS character: the window program's rule
      // keeps the LF, and the line gets its own LF.
      {"window rule: LF after a lead byte", LfWindow, "x\x82\nb\r\n", "x\x82\nb\n", 1, 0, 0, 1,
       TextKind::EightBit},
      {"window rule: lead byte, kept LF at the end", LfWindow, "x\x82\n", "x\x82\n\n", 0, 0, 0, 1,
       TextKind::EightBit},
      {"binary is left alone", Lf, "a\0\r\n"s, "a\0\r\n"s, 0, 0, 0, 0, TextKind::Binary},
      {"forced binary", Lf, "a\0\r\nb"s, "a\0\nb\n"s, 1, 0, 0, 1, TextKind::Binary, true},
  };
  for (const TargetCase& c : cases) {
    const ModelRules rules{c.rule == LfWindow, true, c.rule != KeepCr,
                           c.rule != Lf && c.rule != LfWindow};
    const ModelResult model = Model(c.in, kJapanese, rules);
    if (!c.force && model.outcome != ConversionOutcome::DataAfterEndOfText &&
        model.outcome != ConversionOutcome::Binary) {
      EXPECT_EQ(model.out, c.out) << c.what << ": the test's model";
    }
    for (const std::size_t block : {16, 17, 4096}) {
      for (const bool defer : {true, false}) {
        ConvertOptions options;
        options.codePageLeads = kJapanese;
        options.tellShiftJis = true;
        options.blockSize = block;
        options.deferOutput = defer;
        options.force = c.force;
        options.keepLfAfterLeadByte = rules.keepLfAfterLeadByte;
        options.target = rules.toLf ? BreakTarget::Lf : BreakTarget::CrLf;
        options.keepLoneCr = rules.keepLoneCr;
        StringSource source(c.in, 3);
        StringSink sink(c.in);
        const TextReport r = ConvertStream(source, sink, options);
        const std::string where = std::string(c.what) + ", block " + std::to_string(block);
        const bool binary = c.kind == TextKind::Binary && !c.force;
        if (c.out != c.in) {
          EXPECT_EQ(r.outcome, ConversionOutcome::Converted) << where;
          EXPECT_EQ(sink.out, c.out) << where;
        } else if (!binary && c.in.find("\x1A"
                                        "b") == std::string::npos) {
          EXPECT_EQ(r.outcome, ConversionOutcome::Unchanged) << where;
          EXPECT_EQ(sink.begun, !defer) << where << ": an unchanged text was written";
        } else {
          EXPECT_NE(r.outcome, ConversionOutcome::Converted) << where;
          EXPECT_FALSE(sink.begun) << where;
        }
        EXPECT_EQ(r.kind, c.kind) << where;
        if (binary) continue;
        EXPECT_EQ(r.breaks.crlf, c.crlf) << where;
        EXPECT_EQ(r.breaks.lf, c.lf) << where;
        EXPECT_EQ(r.breaks.cr, c.cr) << where;
        EXPECT_EQ(r.firstChangedLine, c.firstLine) << where;
        StringSource again(c.in, 5);
        const TextReport inspected = InspectStream(again, options);
        EXPECT_EQ(inspected.outcome, r.outcome) << where;
        EXPECT_EQ(inspected.firstChangedLine, r.firstChangedLine) << where;
        // What a run gives, the next run leaves as it is; but towards LF a
        // kept CR before CR LF makes a new CR LF (as with dos2unix and git).
        const bool newPair =
            rules.toLf && rules.keepLoneCr && sink.out.find("\r\n") != std::string::npos;
        if (r.outcome == ConversionOutcome::Converted && !newPair) {
          StringSource result(sink.out);
          EXPECT_EQ(InspectStream(result, options).outcome, ConversionOutcome::Unchanged) << where;
        }
      }
    }
  }
}

// Only code page 932 tells Shift-JIS; under any other set the same bytes are
// 8-bit text.
TEST(StreamConversion, ShiftJisOnlyUnderCodePage932) {
  const std::string text = "\x93\xFA\x96\x7B\r\n";  // 日本 CR LF
  for (const auto& [leads, kind] :
       {std::pair{kJapanese, TextKind::CodePage}, std::pair{LeadByteSet{}, TextKind::EightBit},
        std::pair{LeadBytesFrom(CodePageInfo{true, {0x81, 0xFE}}), TextKind::EightBit}}) {
    StringSource source(text);
    ConvertOptions options;
    options.codePageLeads = leads;
    options.tellShiftJis = true;
    EXPECT_EQ(InspectStream(source, options).kind, kind);
  }
  // Not asked, the engine does not look: 8-bit text.
  StringSource source(text);
  ConvertOptions options;
  options.codePageLeads = kJapanese;
  EXPECT_EQ(InspectStream(source, options).kind, TextKind::EightBit);
}

TEST(StreamConversion, UnchangedPrefixIsNotWritten) {
  StringSource source("a\r\nb\r\nc\nd\r\n");
  StringSink sink("");
  ConvertOptions options;
  ConvertStream(source, sink, options);
  EXPECT_EQ(sink.prefixes, std::vector<std::uint64_t>{7});  // first change: the CR before "c"'s LF
}

TEST(StreamConversion, LateNonUtf8RewindsOnlyWhenItMatters) {
  // Valid UTF-8 until the last byte: the first LF follows a byte that
  // Shift-JIS takes as a lead byte, so under the window program's rule the
  // guess mattered.
  std::string text = "\xE3\x80\x82\n" + std::string(100, 'a') + "\xFF";
  StringSource source(text);
  StringSink sink(text);
  ConvertOptions options;
  options.codePageLeads = kJapanese;
  options.blockSize = 16;
  options.keepLfAfterLeadByte = true;
  const TextReport report = ConvertStream(source, sink, options);
  EXPECT_EQ(source.rewinds, 1);
  EXPECT_EQ(report.kind, TextKind::EightBit);
  EXPECT_EQ(sink.out, "\xE3\x80\x82\n" + std::string(100, 'a') + "\xFF\r\n");

  // The same without such an LF needs no second pass.
  std::string plain = "\xC3\xA9\n" + std::string(100, 'a') + "\xFF";
  StringSource again(plain);
  StringSink sink2(plain);
  EXPECT_EQ(ConvertStream(again, sink2, options).kind, TextKind::EightBit);
  EXPECT_EQ(again.rewinds, 0);
  EXPECT_EQ(sink2.out, "\xC3\xA9\r\n" + std::string(100, 'a') + "\xFF\r\n");

  // Nor does any text when every LF is a line break.
  options.keepLfAfterLeadByte = false;
  StringSource third(text);
  StringSink sink3(text);
  ConvertStream(third, sink3, options);
  EXPECT_EQ(third.rewinds, 0);
  EXPECT_EQ(sink3.out, "\xE3\x80\x82\r\n" + std::string(100, 'a') + "\xFF\r\n");
}

// Found by fuzzing: a second pass with the code page's rules must still see a
// NUL that comes later as binary.
TEST(StreamConversion, BinaryAfterALateRestartIsBinary) {
  // 。 LF (E3 80 82 0A), whose LF Shift-JIS reads as a trail byte; then 0xFF,
  // which is no UTF-8; then a NUL.
  const std::string file = "\xE3\x80\x82\n" + std::string(20, 'a') + "\xFF" + std::string(40, 'a') +
                           std::string(1, '\0');
  ConvertOptions options;
  options.codePageLeads = kJapanese;
  options.blockSize = 16;
  options.keepLfAfterLeadByte = true;
  StringSource inspected(file);
  EXPECT_EQ(InspectStream(inspected, options).kind, TextKind::Binary);
  options.force = true;
  StringSource forced(file);
  StringSink sink(file);
  EXPECT_EQ(ConvertStream(forced, sink, options).kind, TextKind::Binary);
  EXPECT_EQ(sink.out, "\xE3\x80\x82\n" + std::string(20, 'a') + "\xFF" + std::string(40, 'a') +
                          std::string(1, '\0') + "\r\n");
}

// Found by fuzzing: only UTF-8 with a byte of 0x80 or more drops the lead
// bytes; ASCII keeps them. No real code page has ASCII lead bytes, so a
// made-up one shows it: with 'o', ' ' and 'e' as lead bytes, "o tete" LF
// reads as "o ", "t", "et", "e" LF, and that LF is no line break.
TEST(StreamConversion, AsciiTextKeepsTheCodePagesLeadBytes) {
  ConvertOptions options;
  options.codePageLeads = LeadBytesFrom(CodePageInfo{true, {'o', 'o', ' ', ' ', 'e', 'e'}});
  options.keepLfAfterLeadByte = true;
  StringSource source("o tete\n");
  const TextReport report = InspectStream(source, options);
  EXPECT_EQ(report.breaks.lf, 0u);
  EXPECT_FALSE(report.endsWithBreak);
  EXPECT_EQ(Convert("o tete\n", options.codePageLeads, 4096, 0, true, {true, true}).out,
            "o tete\n\r\n");
  // The same when the kind is known in advance, as the window program knows it.
  options.kind = TextKind::Ascii;
  const std::string text = "o tete\n";
  StringSource again(text);
  StringSink sink(text);
  ConvertStream(again, sink, options);
  EXPECT_EQ(sink.out, "o tete\n\r\n");
}

TEST(StreamConversion, ForcedBinaryIsConvertedByTheByteRules) {
  const std::string in = "a\0\nb"s;
  StringSource source(in);
  StringSink sink(in);
  ConvertOptions options;
  options.force = true;
  const TextReport report = ConvertStream(source, sink, options);
  EXPECT_EQ(report.outcome, ConversionOutcome::Converted);
  EXPECT_EQ(report.kind, TextKind::Binary);
  EXPECT_EQ(sink.out, "a\0\r\nb\r\n"s);
}

TEST(StreamConversion, InspectCountsBreaks) {
  // CR LF, lone LF, lone CR, an LF after a lead byte (no break under the
  // window program's rule), no final break.
  for (const bool window : {false, true}) {
    StringSource source("a\r\nb\nc\rd\x82\ne");
    ConvertOptions options;
    options.codePageLeads = kJapanese;
    options.keepLfAfterLeadByte = window;
    const TextReport r = InspectStream(source, options);
    EXPECT_EQ(r.breaks.crlf, 1u);
    EXPECT_EQ(r.breaks.lf, window ? 1u : 2u);
    EXPECT_EQ(r.breaks.cr, 1u);
    EXPECT_FALSE(r.endsWithBreak);
    EXPECT_EQ(r.kind, TextKind::EightBit);
    EXPECT_EQ(r.outcome, ConversionOutcome::Converted);
    EXPECT_EQ(r.firstChangedLine, 2u);
    EXPECT_EQ(r.size, 11u);
  }
}

// Every block size and read size gives the model's bytes, on texts made of
// the bytes that matter.
TEST(StreamConversion, AgreesWithTheModel) {
  std::mt19937 random(12345);
  const char alphabet[] = {'a',    '\r',   '\n',   '\x1A', '\x82', '\x95', '\x5C',
                           '\xE3', '\x80', '\xA0', '\xFF', '\xFE', '\0',   '\xC3'};
  const LeadByteSet none;
  LeadByteSet odd;  // a code page that claims CR, LF and an ASCII letter as lead bytes
  odd.AddRange(0x0A, 0x0D);
  odd.AddRange('a', 'a');
  odd.AddRange(0x80, 0x82);
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    const int length = static_cast<int>(random() % 40);
    // Mostly texts without NUL or SUB, so the conversion itself is exercised.
    const std::size_t letters = round % 3 == 0 ? sizeof alphabet : 11;
    for (int i = 0; i < length; ++i) in += alphabet[random() % letters];
    if (round % 5 == 0) in = (round % 10 ? "\xFF\xFE"s : "\xFE\xFF"s) + in;
    const LeadByteSet& leads = round % 4 == 0 ? none : round % 4 == 1 ? odd : kJapanese;
    const ModelRules rules{round % 3 != 0, round % 7 != 0, (round / 4) % 2 == 1, round % 11 < 4};
    const ModelResult expected = Model(in, leads, rules);
    const std::size_t block = 16 + random() % 8;
    const Result got = Convert(in, leads, block, 1 + random() % 20, round % 2 == 0, rules);
    ASSERT_EQ(got.report.outcome, expected.outcome) << ::testing::PrintToString(in);
    ASSERT_EQ(got.out, expected.out) << ::testing::PrintToString(in) << " block " << block;
    ASSERT_EQ(got.report.kind, expected.kind) << ::testing::PrintToString(in);
  }
}

// Texts of whole lines, mostly of one kind, so that most pieces of 64 bytes
// need no change or only their line breaks changed, and the rare lone CR or
// SUB falls anywhere.
TEST(StreamConversion, LongLinesAgreeWithTheModel) {
  std::mt19937 random(4242);
  const std::string pieces[] = {"\r\n", "\n", "\r", "\x1A", "\x82\xA0", "a"};
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    const int lines = static_cast<int>(random() % 40);
    const unsigned usual = random() % 2;  // CR LF or LF
    for (int line = 0; line < lines; ++line) {
      in += std::string(random() % 90, static_cast<char>('a' + line % 26));
      const unsigned pick = random() % 100;
      in += pick < 90 ? pieces[usual] : pieces[pick % 6];
    }
    if (round % 4 == 0) in += "tail";
    const ModelRules rules{false, round % 5 != 0, (round / 2) % 2 == 1, round % 3 == 0};
    const ModelResult expected = Model(in, kJapanese, rules);
    const std::size_t block = 16 + random() % 300;
    const Result got = Convert(in, kJapanese, block, 1 + random() % 200, round % 2 == 0, rules);
    ASSERT_EQ(got.report.outcome, expected.outcome) << ::testing::PrintToString(in);
    ASSERT_EQ(got.out, expected.out) << ::testing::PrintToString(in) << " block " << block;
    // The counts, by the model's breaks.
    if (expected.outcome != ConversionOutcome::DataAfterEndOfText) {
      const std::string text = in.substr(0, in.find('\x1A'));
      std::uint64_t crlf = 0, lf = 0, cr = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
          ++crlf;
          ++i;
        } else if (text[i] == '\r') {
          cr += rules.keepLoneCr ? 0 : 1;
        } else if (text[i] == '\n') {
          ++lf;
        }
      }
      ASSERT_EQ(got.report.breaks.crlf, crlf) << ::testing::PrintToString(in);
      ASSERT_EQ(got.report.breaks.lf, lf) << ::testing::PrintToString(in);
      ASSERT_EQ(got.report.breaks.cr, cr) << ::testing::PrintToString(in);
    }
  }
}

// A file larger than the first, small block is read on in full blocks; the
// seams between them fall anywhere.
TEST(StreamConversion, LargeTextsAgreeWithTheModel) {
  std::mt19937 random(99);
  const char alphabet[] = {'a', '\r', '\n', '\x82', '\x95', '\xE3', '\x80', '\x1A'};
  for (int round = 0; round < 12; ++round) {
    std::string in = round % 3 == 0 ? "\xFF\xFE" : "";
    const std::size_t length = 40000 + random() % 60000;
    // Rare end marks, so that most texts run to the end.
    for (std::size_t i = 0; i < length; ++i) in += alphabet[random() % (random() % 500 ? 7 : 8)];
    if (in.size() % 2) in += 'b';
    const ModelRules rules{round % 4 < 2, true, round % 3 == 1, round % 6 > 2};
    const ModelResult expected = Model(in, kJapanese, rules);
    for (std::size_t block : {std::size_t{20000}, std::size_t{256 * 1024}}) {
      const Result got = Convert(in, kJapanese, block, 0, round % 2 == 0, rules);
      ASSERT_EQ(got.report.outcome, expected.outcome) << round;
      ASSERT_TRUE(got.out == expected.out) << round << " block " << block;
    }
  }
}

// The suite runs twice, once per scan; make sure each run uses the one meant.
TEST(BlockScan, TheScanInUseIsTheOneAskedFor) {
  const char* forced = std::getenv("LORVEX_SCAN");
  if (forced && std::string(forced) == "portable") {
    EXPECT_FALSE(UseSse2Scan());
    EXPECT_EQ(ChosenMaskWay(), MaskWay::Portable);
  } else {
#ifdef LORVEX_HAVE_SSE2_SCAN
    EXPECT_TRUE(UseSse2Scan());
    if (forced && std::string(forced) == "sse2") {
      EXPECT_EQ(ChosenMaskWay(), MaskWay::Sse2);
    }
#endif
  }
}

// Whether [from, end) of `s` needs no change, with its breaks (CR LF pairs
// towards CR LF, LFs towards LF) and the end of its last line break.
bool PlainSettled(const std::string& s, std::size_t from, std::size_t end, bool toLf, bool keep,
                  std::uint64_t& breaks, std::size_t& last) {
  breaks = 0;
  last = 0;
  if (end > from && end < s.size() && s[end - 1] == '\r' && s[end] == '\n') return false;
  for (std::size_t k = from; k < end; ++k) {
    if (s[k] == '\x1A') return false;
    if (s[k] == '\r' && k + 1 < end && s[k + 1] == '\n') {
      if (toLf) return false;
      ++breaks;
      last = ++k + 1;
    } else if (s[k] == '\r') {
      if (!keep) return false;
    } else if (s[k] == '\n') {
      if (!toLf) return false;
      ++breaks;
      last = k + 1;
    }
  }
  return true;
}

// The masks of every way against the plain ones; the steps over pieces that
// need no change, every way against the plain rules, from any start.
TEST(BlockScan, EveryWayFindsTheSameMasksAndRuns) {
  std::mt19937 random(5);
  std::vector<MaskWay> ways = {MaskWay::Portable};
#ifdef LORVEX_HAVE_SSE2_SCAN
  ways.push_back(MaskWay::Sse2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    ways.push_back(MaskWay::Avx2);
  }
#endif
  for (int round = 0; round < 6000; ++round) {
    std::string s(65 + random() % 600, 'x');
    const unsigned density = 2 + random() % 200;
    const bool toLf = round % 2, keep = round % 3 == 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (random() % density == 0) {
        s[i] = "\r\n\x1A\x0B"[random() % 4];
      } else if (random() % 8 == 0 && i + 1 < s.size()) {
        if (toLf) {
          s[i] = '\n';
        } else {
          s[i] = '\r';
          s[++i] = '\n';
        }
      }
    }
    std::size_t from = round % 4 == 0 ? 0 : random() % s.size();
    if (from > 0 && s[from - 1] == '\r' && s[from] == '\n') ++from;
    const BreakMasks plain = BreakMasksOf(MaskWay::Portable, s.data());
    for (const MaskWay way : ways) {
      const BreakMasks m = BreakMasksOf(way, s.data());
      ASSERT_EQ(m.lf, plain.lf);
      ASSERT_EQ(m.cr, plain.cr);
      ASSERT_EQ(m.sub, plain.sub);
      SettledRun run;
      const std::size_t stop = SkipSettled(way, s.data(), from, s.size(), toLf, keep, run);
      std::uint64_t breaks;
      std::size_t last;
      ASSERT_GE(stop, from);
      ASSERT_TRUE(PlainSettled(s, from, stop, toLf, keep, breaks, last))
          << static_cast<int>(way) << " " << ::testing::PrintToString(s);
      ASSERT_EQ(run.breaks, breaks) << static_cast<int>(way);
      ASSERT_EQ(run.lastBreak, last) << static_cast<int>(way);
      // It stops at most two pieces before a place that needs a look.
      if (stop + 129 <= s.size()) {
        ASSERT_FALSE(PlainSettled(s, from, stop + 128, toLf, keep, breaks, last))
            << static_cast<int>(way) << " stopped early at " << stop;
      }
      if (stop + 65 <= s.size()) {
        const BreakMasks at = BreakMasksOf(MaskWay::Portable, s.data() + stop);
        ASSERT_EQ(run.stop.lf, at.lf);
        ASSERT_EQ(run.stop.cr, at.cr);
        ASSERT_EQ(run.stop.sub, at.sub);
      }
    }
  }
}

#ifdef LORVEX_HAVE_SSE2_SCAN
// Every byte value at every place of the 64, against the byte rules.
TEST(BlockScan, ShiftJisMasksAreTheByteRules) {
  unsigned char bytes[64];
  for (unsigned first = 0; first < 256; first += 64) {
    for (unsigned i = 0; i < 64; ++i) bytes[i] = static_cast<unsigned char>(first + i);
    for (unsigned rotate = 0; rotate < 64; ++rotate) {
      std::rotate(bytes, bytes + 1, bytes + 64);
      const ShiftJisMasks fast = ShiftJisMasksSse2(bytes);
      const ShiftJisMasks plain = ShiftJisMasksOf(bytes, 64);
      ASSERT_EQ(fast.lead, plain.lead);
      ASSERT_EQ(fast.badAsTrail, plain.badAsTrail);
      ASSERT_EQ(fast.badAsStart, plain.badAsStart);
    }
  }
}
#endif

}  // namespace
}  // namespace lorvex
