// How a fuzz input is read: a few leading bytes choose the buffer size and
// the lead bytes, the rest is the file. Every target reads its input the same
// way, so the seed corpus serves them all; a seed that is plain text gives up
// its first bytes to the choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/dbcs.h"

namespace lorvex::fuzz {

struct FuzzCase {
  std::size_t bufferSize = 128;  // 1 to 300, or 65536
  CodePageInfo codePage;         // none, 932, or any ranges
  std::uint8_t flags = 0;        // free choices for the target
  bool flag = false;             // the first of them
  std::string_view text;
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

inline CodePageInfo ChooseCodePage(Input& in) {
  const std::uint8_t choice = in.Byte();
  switch (choice % 4) {
    case 0:
      return {};  // no two-byte characters at all
    case 2: {
      // Any ranges, up to six: overlapping, reversed, ending early, holding
      // CR, LF, SUB or NUL.
      CodePageInfo info{(choice & 4) == 0, {}};
      for (auto& byte : info.leadByteRanges) byte = in.Byte();
      return info;
    }
    default:
      return *CodePageByName("932");
  }
}

// Bytes as hex for a report of a difference, the first 256 of them.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < 256; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  if (bytes.size() > 256) out += "...";
  return out;
}

inline FuzzCase ReadCase(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  FuzzCase c;
  const unsigned sizeChoice = (unsigned{in.Byte()} << 8 | in.Byte()) % 301;
  c.bufferSize = sizeChoice == 0 ? 65536 : sizeChoice;
  c.flags = in.Byte();
  c.flag = c.flags & 1;
  c.codePage = ChooseCodePage(in);
  c.text = in.Rest();
  return c;
}

}  // namespace lorvex::fuzz
