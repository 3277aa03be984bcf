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

// The path up to and including its last separator that is not the second
// byte of a character.
inline std::string ModelDirectoryPart(bool doubleByteSystem, const LeadByteSet& leads,
                                      std::string_view path, std::string_view separators) {
  const std::vector<ByteKind> kinds = ModelKinds(doubleByteSystem, leads, path);
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (separators.find(path[i]) != std::string_view::npos && kinds[i] != ByteKind::Trail) {
      end = i + 1;
    }
  }
  return std::string(path.substr(0, end));
}

struct ModelResult {
  std::string bytes;
  bool dataAfterEndOfText = false;  // the file stays as it is
};

// A whole file converted: the text ends at the first SUB, and anything but
// SUBs after it keeps the file as it is. CR, CR LF and LF become CR LF; a lead
// byte takes the next byte along unless that is a CR (a CR always ends a
// line); a last line without a break gets one, unless it ends in an LF that
// was made CR LF.
inline ModelResult ModelConvert(std::string_view file, const LeadByteSet& leads) {
  const std::size_t sub = file.find('\x1A');
  if (sub != std::string_view::npos &&
      file.find_first_not_of('\x1A', sub) != std::string_view::npos) {
    return {std::string(file), true};
  }
  const std::string_view text = file.substr(0, sub);
  std::string out;
  bool lineOpen = false;
  bool endsInConvertedLf = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lineOpen = false;
      continue;
    }
    lineOpen = true;
    endsInConvertedLf = c == '\n';
    if (c == '\n') {
      out += "\r\n";
      continue;
    }
    out += c;
    if (IsLead(leads, c) && i + 1 < text.size() && text[i + 1] != '\r') out += text[++i];
  }
  if (lineOpen && !endsInConvertedLf) out += "\r\n";
  return {out, false};
}

}  // namespace lorvex::fuzz
