/*
 * Generates pseudo-random benchmark texts. MakeCorpus picks a callback that writes one line, and
 * Lines calls it and appends the break until the requested size is reached; the Put functions
 * append to the string they are handed. The draws for a text come from one generator in sequence,
 * so adding, dropping or reordering one can change all the text after it.
 */
#include "corpus.h"

#include <cstdint>

namespace lorvex::bench {
namespace {

// splitmix64: small, and the same numbers everywhere (the standard library's
// distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) noexcept : state_(seed) {}
  std::uint64_t Next() noexcept {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [low, high].
  unsigned Between(unsigned low, unsigned high) noexcept {
    // Between(1, 9) takes Next() % 9, which is 0 to 8, and adds 1. Needs low <= high; the full
    // unsigned range would wrap the divisor to 0.
    return low + static_cast<unsigned>(Next() % (high - low + 1));
  }

 private:
  std::uint64_t state_;
};

void PutDoubleByte(std::string& out, unsigned lead, unsigned trail) {
  out.push_back(static_cast<char>(lead));
  out.push_back(static_cast<char>(trail));
}

void PutAsciiWord(std::string& out, Random& random) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const unsigned length = random.Between(1, 9);
  for (unsigned i = 0; i < length; ++i) out.push_back(kLetters[random.Between(0, 61)]);
  out.push_back(' ');
}

// A valid Shift-JIS character of everyday text: hiragana, katakana, level-1
// kanji (whose trail bytes include 0x5C and the lead-byte range), punctuation.
void PutShiftJisCharacter(std::string& out, Random& random) {
  const unsigned pick = random.Between(0, 99);
  if (pick < 40) {
    PutDoubleByte(out, 0x82, random.Between(0x9F, 0xF1));  // hiragana
  } else if (pick < 55) {
    unsigned trail = random.Between(0x40, 0x95);  // katakana, 0x7F is no trail byte
    // Steps over the gap: 0x7E stays, 0x7F becomes 0x80 and 0x95 becomes 0x96.
    if (trail >= 0x7F) ++trail;
    PutDoubleByte(out, 0x83, trail);
  } else if (pick < 90) {
    // Lead and trail are drawn in separate statements, since C++ leaves the evaluation order of
    // arguments open and the bytes could otherwise differ between compilers.
    const unsigned lead = random.Between(0x89, 0x97);  // kanji
    unsigned trail = random.Between(0x40, 0xFB);
    if (trail >= 0x7F) ++trail;
    PutDoubleByte(out, lead, trail);
  } else {
    PutDoubleByte(out, 0x81, random.Between(0, 1) ? 0x42 : 0x41);  // 。 、
  }
}

// The size is checked only between whole characters and words, so no character is cut. The text
// may end 1 byte over after a character, up to 9 over after a word.
void PutShiftJisText(std::string& out, Random& random, std::size_t bytes) {
  const std::size_t end = out.size() + bytes;
  while (out.size() < end) {
    if (random.Between(0, 9) == 0) {
      PutAsciiWord(out, random);
    } else {
      PutShiftJisCharacter(out, random);
    }
  }
}

// Handles code points up to 0xFFFF. 0x3042 takes the last branch and becomes E3 81 82.
void PutUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

template <class Line>
std::string Lines(std::size_t size, const char* lineBreak, Line&& line) {
  std::string out;
  // The last line starts below size and may run a little over 1 MiB, so 2 MiB of slack spares the
  // string a reallocation.
  out.reserve(size + (1u << 21));
  while (out.size() < size) {
    line(out);
    out += lineBreak;
  }
  return out;
}

}  // namespace

const std::vector<CorpusInfo>& AllCorpora() {
  // Built once and kept until exit, so the benchmarks may hold references to its elements.
  static const std::vector<CorpusInfo> corpora = {
      {Corpus::CrLfShiftJis, "crlf_sjis", false},  {Corpus::LfShiftJis, "lf_sjis", true},
      {Corpus::DenseShiftJis, "dense_sjis", true}, {Corpus::Ascii, "ascii", true},
      {Corpus::Utf8Japanese, "utf8_ja", true},     {Corpus::MebibyteLines, "lines_1mib", true},
  };
  return corpora;
}

std::string MakeCorpus(Corpus corpus, std::size_t size) {
  // The enumerator's value shifts the seed, so renumbering Corpus changes the texts drawn from
  // this generator.
  Random random(0x4C6F72766578ull + static_cast<unsigned>(corpus));
  switch (corpus) {
    case Corpus::CrLfShiftJis:
    case Corpus::LfShiftJis: {
      // The same text both ways: both corpora start from the same seed.
      Random text(0x4C6F72766578ull);
      // Breaks count towards size, so the CR LF text may stop some lines earlier than the LF one.
      return Lines(size, corpus == Corpus::CrLfShiftJis ? "\r\n" : "\n",
                   [&](std::string& out) { PutShiftJisText(out, text, text.Between(0, 100)); });
    }
    case Corpus::DenseShiftJis:
      return Lines(size, "\n", [&](std::string& out) {
        for (unsigned n = random.Between(0, 60); n > 0; --n) {
          // Draws one of 60 values, 0x81 to 0xBC; those above 0x9F move up by 0x40, so 0xA0
          // becomes 0xE0 and 0xBC becomes 0xFC. This skips 0xA0 to 0xDF, which are not lead bytes.
          unsigned lead = random.Between(0x81, 0x9F + 0xFC - 0xE0 + 1);
          if (lead > 0x9F) lead += 0xE0 - 0xA0;
          unsigned trail = random.Between(0x40, 0xFB);
          if (trail >= 0x7F) ++trail;
          PutDoubleByte(out, lead, trail);
        }
      });
    case Corpus::Ascii:
      return Lines(size, "\n", [&](std::string& out) {
        for (unsigned n = random.Between(0, 14); n > 0; --n) PutAsciiWord(out, random);
      });
    case Corpus::Utf8Japanese:
      return Lines(size, "\n", [&](std::string& out) {
        for (unsigned n = random.Between(0, 40); n > 0; --n) {
          const unsigned pick = random.Between(0, 99);
          if (pick < 40) {
            PutUtf8(out, random.Between(0x3041, 0x3093));  // hiragana
          } else if (pick < 55) {
            PutUtf8(out, random.Between(0x30A1, 0x30F3));  // katakana
          } else if (pick < 90) {
            PutUtf8(out, random.Between(0x4E00, 0x9FA0));  // kanji
          } else if (pick < 95) {
            PutUtf8(out, random.Between(0, 1) ? 0x3001 : 0x3002);  // 、 。
          } else {
            PutAsciiWord(out, random);
          }
        }
      });
    case Corpus::MebibyteLines:
      return Lines(size, "\n",
                   [&](std::string& out) { PutShiftJisText(out, random, std::size_t{1} << 20); });
  }
  return {};
}

}  // namespace lorvex::bench
