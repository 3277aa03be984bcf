#include "conversion/line_breaks.h"

namespace lorvex {

LineBreakNormaliser::LineBreakNormaliser(const LeadByteSet& leads) noexcept {
  for (unsigned b = 0; b < 256; ++b) {
    if (leads.Contains(static_cast<std::uint8_t>(b))) classOf_[b] = kLead;
  }
  // A CR or an LF is never a lead byte, whatever a code page claims.
  classOf_['\n'] = kLf;
  classOf_['\r'] = kCr;
}

std::string NormaliseLineBreaks(std::string text) {
  LineBreakNormaliser walk(CurrentLeadBytes());
  std::size_t finalSize = 0;
  walk.Feed(text, [&](const char*, std::size_t n) { finalSize += n; });
  if (finalSize == text.size()) return text;

  std::string result;
  result.reserve(finalSize);
  walk.Reset();
  walk.Feed(text, [&](const char* p, std::size_t n) { result.append(p, n); });
  return result;
}

}  // namespace lorvex
