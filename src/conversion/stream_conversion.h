// The conversion as one pass over a stream of bytes, a large block at a time:
// the engine of the command line and of the window program.
//
// What a conversion does to a file's bytes:
// - A file with a NUL byte that is not UTF-16 with a byte-order mark is
//   binary and is left alone (unless forced, when it is taken as code-page
//   text).
// - UTF-16 with a byte-order mark (FF FE little-endian, FE FF big-endian, even
//   length) is converted in 16-bit code units; the mark is kept.
// - The text ends at the first SUB (U+001A). SUBs at the very end are
//   dropped; any other data after the first SUB leaves the file as it is.
// - CR LF stays, a lone CR or a lone LF becomes CR LF. A last line without a
//   break gets CR LF (unless told not to add one).
// - Towards LF (`BreakTarget::Lf`) the same with LF: CR LF and a lone CR
//   become LF, a lone LF stays, a last line without a break gets LF. Nothing
//   else differs: UTF-16 in code units with its mark, code-page text
//   untouched but for its breaks, the binary and SUB rules.
// - With `keepLoneCr`, a CR that no LF follows is a byte like any other: it
//   stays, ends no line and is not counted. CR LF is still a pair; towards
//   LF it becomes LF, so CR CR LF becomes CR LF (which the next run turns
//   into LF), as dos2unix and git make it. A CR that is the last byte of the
//   text (before the end marks, if any) stays too, and no break is added
//   after it: CR CR LF would read as one more, empty line, and towards LF the
//   added LF would make a CR LF out of a kept CR. unix2dos leaves such a
//   file as it is too. Under the window program's rule a kept CR is no half
//   of a two-byte character either: a lead byte before it stands alone, as
//   before a line break.
// - With `keepLfAfterLeadByte`, the window program's rule: an LF right after
//   a lead byte of the code page is the second half of a two-byte character
//   and stays (towards LF too, so a break made LF right after a lead byte
//   reads as such half the next time). Valid UTF-8 with at least one byte of 0x80 or more has no lead
//   bytes; anything else has the code page's. No code page has a trail byte
//   LF, so the rule only ever keeps a bare LF in text that is not in the code
//   page; without it, every LF is a line break. With it, the output is byte
//   for byte the line-by-line conversion's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "conversion/dbcs.h"

namespace lorvex {

// How the engine reads a file's bytes.
enum class TextKind {
  Ascii,     // no byte of 0x80 or more, no NUL
  Utf8,      // valid UTF-8 with at least one byte of 0x80 or more
  Utf16Le,   // FF FE, even length
  Utf16Be,   // FE FF, even length
  CodePage,  // valid Shift-JIS with a two-byte character, under code page 932
  EightBit,  // other bytes of 0x80 or more that are no UTF-8 (see tellShiftJis)
  Binary,    // a NUL byte and not UTF-16
};

// "ascii", "utf-8", "utf-16le", "utf-16be", "shift-jis", "8-bit" or "binary".
const char* TextKindName(TextKind kind) noexcept;

enum class ConversionOutcome {
  Converted,           // the output differs from the input
  Unchanged,           // the output would equal the input: nothing to write
  Binary,              // left alone: a binary file and not forced
  DataAfterEndOfText,  // left alone: data other than SUB after the first SUB
};

// Line breaks of the text (before the first SUB), counted under the engine's
// own rules, in bytes or, for UTF-16, in code units. An LF kept as the second
// byte of a two-byte character is not a line break and is not counted.
struct LineBreakCounts {
  std::uint64_t crlf = 0;
  std::uint64_t lf = 0;  // lone LF
  std::uint64_t cr = 0;  // lone CR
};

struct TextReport {
  ConversionOutcome outcome = ConversionOutcome::Unchanged;
  TextKind kind = TextKind::Ascii;
  LineBreakCounts breaks;
  bool endsWithBreak = true;  // the last line ends with a break; true for no text
  bool hasSub = false;
  bool hasNul = false;
  // A byte-order mark: UTF-16's, or EF BB BF at the start of UTF-8.
  bool hasBom = false;
  // The conversion adds (or would add) a break after the last line.
  bool addsFinalBreak = false;
  // The first line (1-based) that the conversion changes: the line of the
  // first lone LF or lone CR (towards LF: of the first CR LF or lone CR), of
  // the missing last break, or of the SUB at the end. 0 when the outcome is
  // not Converted.
  std::uint64_t firstChangedLine = 0;
  std::uint64_t size = 0;  // bytes read
};

// Where the bytes come from. Failures are the caller's to report: Read and
// Rewind may throw, and the conversion lets the exception pass.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Starts again at the first byte. Needed only when the text kind is not
  // known in advance and turns out late to differ from the first guess.
  virtual void Rewind() = 0;
};

// Where the converted bytes go. Write may throw.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Called once, before the first Write, when the output starts to differ
  // from the input: the output so far is the first `unchangedPrefix` bytes
  // of the input, which the sink takes from the source itself (nothing of it
  // is passed to Write). Never called for an unchanged text, so a file that
  // needs no change is never written. With `ConvertOptions::deferOutput`
  // false it is called at once with 0 and every byte goes through Write.
  virtual void Begin(std::uint64_t unchangedPrefix) = 0;
  virtual void Write(const char* data, std::size_t size) = 0;
  // Everything since Begin is void: the conversion starts again from the
  // first byte (Begin comes again), or ends with an outcome that writes
  // nothing.
  virtual void Discard() = 0;
};

// The line break every line gets.
enum class BreakTarget { CrLf, Lf };

struct ConvertOptions {
  // CR LF (the default), or LF: then CR LF and a lone CR become LF, and what
  // changes is counted in LineBreakCounts::crlf and ::cr.
  BreakTarget target = BreakTarget::CrLf;
  // A CR not before an LF stays as it is and is no line break (as unix2dos
  // and git leave it); it is not counted. See above for one at the end.
  bool keepLoneCr = false;
  // Lead bytes for text that is not UTF-8.
  LeadByteSet codePageLeads;
  // Binary files are converted as code-page text.
  bool force = false;
  // The window program's rule (see above): an LF right after a lead byte is
  // no line break.
  bool keepLfAfterLeadByte = false;
  // A last line without a break gets one; without it, it keeps its ending.
  bool addFinalBreak = true;
  // Tell valid Shift-JIS (CodePage) from other 8-bit text, for where the
  // kind is shown; it costs a look at every byte. Without it, all such text
  // is EightBit.
  bool tellShiftJis = false;
  // The kind when the caller has decided it (DetectTextKind, or a source
  // that cannot be rewound); otherwise the conversion guesses, and rewinds
  // in the rare case where the guess was wrong and mattered.
  std::optional<TextKind> kind;
  // See ByteSink::Begin.
  bool deferOutput = true;
  std::size_t blockSize = 256 * 1024;
};

// Converts the whole source into the sink. With an outcome other than
// Converted the sink holds nothing (Discard was called if Begin was).
TextReport ConvertStream(ByteSource& source, ByteSink& sink, const ConvertOptions& options);

// The same pass without output: the kind, the counts and what a conversion
// would do (the outcome), reading the source once.
TextReport InspectStream(ByteSource& source, const ConvertOptions& options);

}  // namespace lorvex
