// The conversion's rules written out once more, as plainly as possible and
// apart from the engine: a fuzz target holds the engine against these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/dbcs.h"

namespace lorvex::fuzz {

inline bool IsLead(const LeadByteSet& leads, char c) {
  return leads.Contains(static_cast<std::uint8_t>(c));
}

// Kinds of all bytes, read from the front: a lead byte and the byte after it
// make one character. A zero byte is never part of a character.
inline std::vector<ByteKind> ModelKinds(bool doubleByteSystem, const LeadByteSet& leads,
                                        std::string_view text) {
  std::vector<ByteKind> kinds(text.size(), ByteKind::Single);
  if (!doubleByteSystem) return kinds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsLead(leads, text[i])) continue;
    kinds[i] = ByteKind::Lead;
    if (i + 1 < text.size()) kinds[++i] = ByteKind::Trail;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') kinds[i] = ByteKind::Single;
  }
  return kinds;
}

// The path up to and including its last separator: a byte of `plain`
// anywhere, or a byte of `dbcsAware` that is not the second byte of a
// character.
inline std::string ModelDirectoryPart(bool doubleByteSystem, const LeadByteSet& leads,
                                      std::string_view path, std::string_view dbcsAware,
                                      std::string_view plain = {}) {
  const std::vector<ByteKind> kinds = ModelKinds(doubleByteSystem, leads, path);
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool checked = dbcsAware.find(path[i]) != std::string_view::npos;
    if (plain.find(path[i]) != std::string_view::npos || (checked && kinds[i] != ByteKind::Trail)) {
      end = i + 1;
    }
  }
  return std::string(path.substr(0, end));
}

struct ModelResult {
  std::string bytes;
  bool dataAfterEndOfText = false;  // the file stays as it is
  bool addsFinalBreak = false;
  std::uint64_t firstChange = 0;  // the line (1-based) of the first change; 0 for none
};

// Which rules a model follows.
struct ModelRules {
  // The window program's: a lead byte takes the byte after it along. Without
  // it no byte is a lead byte.
  bool keepLfAfterLeadByte = true;
  bool addFinalBreak = true;
  bool toLf = false;        // every break becomes LF instead of CR LF
  bool keepLoneCr = false;  // a CR that no LF follows is a plain byte
};

// A whole file converted: the text ends at the first SUB, and anything but
// SUBs after it keeps the file as it is. CR, CR LF and LF become CR LF (or
// all LF); a lead byte takes the next byte along unless that is a CR (a CR
// never belongs to a character); a kept CR is a plain byte; a last line
// without a break gets one (if breaks are added), unless it ends in a kept
// CR. Only the rules' target, kept CR and final break are used here: the
// lead bytes come as `leads`.
inline ModelResult ModelConvert(std::string_view file, const LeadByteSet& leads,
                                const ModelRules& rules) {
  const std::size_t sub = file.find('\x1A');
  if (sub != std::string_view::npos &&
      file.find_first_not_of('\x1A', sub) != std::string_view::npos) {
    return {std::string(file), true};
  }
  const std::string_view text = file.substr(0, sub);
  const std::string_view lineBreak = rules.toLf ? "\n" : "\r\n";
  ModelResult result;
  std::string& out = result.bytes;
  std::uint64_t lines = 0;  // line breaks so far
  const auto changeHere = [&] {
    if (result.firstChange == 0) result.firstChange = lines + 1;
  };
  bool lineOpen = false;
  bool endsWithKeptCr = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    endsWithKeptCr = c == '\r' && !pair && rules.keepLoneCr;
    if ((c == '\r' && !endsWithKeptCr) || c == '\n') {
      // What is already the target stays: CR LF towards CR LF, LF towards LF.
      const bool same = rules.toLf ? c == '\n' : pair;
      if (!same) changeHere();
      out += lineBreak;
      if (pair) ++i;
      ++lines;
      lineOpen = false;
      continue;
    }
    lineOpen = true;
    out += c;
    // A CR is no lead byte, whatever the code page claims.
    if (c != '\r' && IsLead(leads, c) && i + 1 < text.size() && text[i + 1] != '\r') {
      out += text[++i];
    }
  }
  if (lineOpen && !endsWithKeptCr && rules.addFinalBreak) {
    changeHere();
    out += lineBreak;
    result.addsFinalBreak = true;
  }
  if (sub != std::string_view::npos) changeHere();  // the SUBs are dropped
  return result;
}

// What the block-at-a-time engine decides a file is, by the plain rules: UTF-16
// by its byte-order mark and even length; binary by a NUL byte; UTF-8 when all
// of it is valid UTF-8 with a byte of 0x80 or more; otherwise ASCII or code
// page. Forced, a binary file is read by the byte rules and UTF-16 is not
// looked for once a file turned out binary.
// Of text that is neither, valid Shift-JIS with a two-byte character is told
// as such (code page 932 only), the rest as 8-bit.
enum class ModelKind { Ascii, Utf8, Utf16Le, Utf16Be, CodePage, EightBit, Binary };

inline bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    std::uint32_t cp;
    std::size_t n;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, n = 4;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Code page 932: lead bytes 81-9F and E0-FC, trail bytes 40-7E and 80-FC,
// single bytes below 80 and A1-DF; with at least one two-byte character.
inline bool ModelShiftJisText(std::string_view s) {
  const auto in = [](std::uint8_t b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  bool twoByte = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b < 0x80 || in(b, 0xA1, 0xDF)) continue;
    if (!in(b, 0x81, 0x9F) && !in(b, 0xE0, 0xFC)) return false;
    if (i + 1 == s.size()) return false;
    const auto t = static_cast<std::uint8_t>(s[++i]);
    if (!in(t, 0x40, 0x7E) && !in(t, 0x80, 0xFC)) return false;
    twoByte = true;
  }
  return twoByte;
}

inline bool IsCodePage932(const LeadByteSet& leads) {
  for (unsigned b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (leads.Contains(static_cast<std::uint8_t>(b)) != lead) return false;
  }
  return true;
}

inline ModelKind ModelDecide(std::string_view file, const LeadByteSet& codePage) {
  if (file.size() >= 2 && file.size() % 2 == 0) {
    if (file.substr(0, 2) == "\xFF\xFE") return ModelKind::Utf16Le;
    if (file.substr(0, 2) == "\xFE\xFF") return ModelKind::Utf16Be;
  }
  const bool bom16 =
      file.size() >= 2 && (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF");
  if (bom16 || file.find('\0') != std::string_view::npos) return ModelKind::Binary;
  bool high = false;
  for (char c : file) high = high || static_cast<std::uint8_t>(c) >= 0x80;
  if (!high) return ModelKind::Ascii;
  if (ValidUtf8(file)) return ModelKind::Utf8;
  return IsCodePage932(codePage) && ModelShiftJisText(file) ? ModelKind::CodePage
                                                            : ModelKind::EightBit;
}

struct ModelCounts {
  std::uint64_t crlf = 0, lf = 0, cr = 0;
  bool endsWithBreak = true;
  bool hasSub = false;
};

// UTF-16 by its code units: the same line rules, U+001A as SUB, no two-byte
// characters.
inline ModelResult ModelConvertUtf16(std::string_view file, bool littleEndian, ModelCounts& counts,
                                     const ModelRules& rules) {
  const auto unit = [&](std::size_t i) -> unsigned {
    const auto a = static_cast<std::uint8_t>(file[i]), b = static_cast<std::uint8_t>(file[i + 1]);
    return littleEndian ? a | b << 8 : a << 8 | b;
  };
  const std::string cr = littleEndian ? std::string("\r\0", 2) : std::string("\0\r", 2);
  const std::string lf = littleEndian ? std::string("\n\0", 2) : std::string("\0\n", 2);
  const std::string lineBreak = rules.toLf ? lf : cr + lf;
  std::size_t end = file.size();
  bool dataAfterEnd = false;
  for (std::size_t i = 0; i < file.size(); i += 2) {
    if (unit(i) != 0x1A) continue;
    counts.hasSub = true;
    end = i;
    for (std::size_t j = i; j < file.size(); j += 2) dataAfterEnd = dataAfterEnd || unit(j) != 0x1A;
    break;
  }
  ModelResult result;
  std::string& out = result.bytes;
  const auto changeHere = [&] {
    if (result.firstChange == 0) result.firstChange = counts.crlf + counts.lf + counts.cr + 1;
  };
  bool lineOpen = false;
  bool endsWithKeptCr = false;
  for (std::size_t i = 0; i < end; i += 2) {
    endsWithKeptCr = false;
    if (unit(i) == '\r') {
      if (i + 2 < end && unit(i + 2) == '\n') {
        if (rules.toLf) changeHere();
        out += lineBreak;
        i += 2;
        ++counts.crlf;
        lineOpen = false;
      } else if (rules.keepLoneCr) {
        out += cr;
        lineOpen = true;
        endsWithKeptCr = true;
      } else {
        changeHere();
        out += lineBreak;
        ++counts.cr;
        lineOpen = false;
      }
    } else if (unit(i) == '\n') {
      if (!rules.toLf) changeHere();
      out += lineBreak;
      ++counts.lf;
      lineOpen = false;
    } else {
      out += file.substr(i, 2);
      lineOpen = true;
    }
  }
  counts.endsWithBreak = !lineOpen;
  if (dataAfterEnd) return {std::string(file), true};
  if (lineOpen && !endsWithKeptCr && rules.addFinalBreak) {
    changeHere();
    out += lineBreak;
    result.addsFinalBreak = true;
  }
  if (end < file.size()) changeHere();  // the end marks are dropped
  return result;
}

// The line counts of byte text under a lead-byte set, by the same reading as
// ModelConvert.
inline ModelCounts ModelCountBytes(std::string_view file, const LeadByteSet& leads,
                                   bool keepLoneCr = false) {
  ModelCounts counts;
  const std::size_t sub = file.find('\x1A');
  counts.hasSub = sub != std::string_view::npos;
  const std::string_view text = file.substr(0, sub);
  bool lineOpen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        ++counts.crlf;
      } else if (keepLoneCr) {
        lineOpen = true;  // a byte of the line
        continue;
      } else {
        ++counts.cr;
      }
      lineOpen = false;
    } else if (c == '\n') {
      ++counts.lf;
      lineOpen = false;
    } else {
      lineOpen = true;
      if (IsLead(leads, c) && i + 1 < text.size() && text[i + 1] != '\r') ++i;
    }
  }
  counts.endsWithBreak = !lineOpen;
  return counts;
}

// An odd number of bytes after a UTF-16 byte-order mark.
inline bool OddUtf16(std::string_view file) {
  return file.size() >= 2 && file.size() % 2 == 1 &&
         (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF");
}

enum class ModelOutcome { Converted, Unchanged, Binary, DataAfterEndOfText };

// A whole file as the engine is to treat it.
struct ModelFile {
  ModelKind kind;
  ModelOutcome outcome;
  std::string bytes;   // what the file holds afterwards
  ModelCounts counts;  // not for a binary file
  bool codePageLeads;  // byte text read with the code page's lead bytes
  bool hasBom = false;
  bool addsFinalBreak = false;    // when converted
  std::uint64_t firstChange = 0;  // when converted
};

inline ModelFile ModelConvertFile(std::string_view file, const LeadByteSet& codePage, bool force,
                                  ModelRules rules) {
  ModelFile m{ModelDecide(file, codePage), ModelOutcome::Unchanged, std::string(file), {}, false};
  m.hasBom = m.kind == ModelKind::Utf16Le || m.kind == ModelKind::Utf16Be ||
             (m.kind == ModelKind::Utf8 && file.starts_with("\xEF\xBB\xBF"));
  if (m.kind == ModelKind::Binary && !force) {
    m.outcome = ModelOutcome::Binary;
    return m;
  }
  ModelResult result;
  if (m.kind == ModelKind::Utf16Le || m.kind == ModelKind::Utf16Be) {
    result = ModelConvertUtf16(file, m.kind == ModelKind::Utf16Le, m.counts, rules);
  } else {
    bool high = false;
    for (char c : file) high = high || static_cast<std::uint8_t>(c) >= 0x80;
    // Only UTF-8 with a byte of 0x80 or more drops the lead bytes; ASCII
    // keeps them (which matters only to a set with ASCII lead bytes).
    m.codePageLeads = rules.keepLfAfterLeadByte && !(high && ValidUtf8(file));
    const LeadByteSet leads = m.codePageLeads ? codePage : LeadByteSet{};
    result = ModelConvert(file, leads, rules);
    m.counts = ModelCountBytes(file, leads, rules.keepLoneCr);
  }
  if (result.dataAfterEndOfText) {
    m.outcome = ModelOutcome::DataAfterEndOfText;
  } else {
    m.outcome = result.bytes == file ? ModelOutcome::Unchanged : ModelOutcome::Converted;
    m.bytes = std::move(result.bytes);
    if (m.outcome == ModelOutcome::Converted) {
      m.addsFinalBreak = result.addsFinalBreak;
      m.firstChange = result.firstChange;
    }
  }
  return m;
}

}  // namespace lorvex::fuzz
