// Texts for the benchmarks, made in code from a fixed seed, so that every run
// on every machine measures the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lorvex::bench {

enum class Corpus {
  CrLfShiftJis,   // Shift-JIS text already ending its lines in CR LF: no change
  LfShiftJis,     // the same text with LF only
  DenseShiftJis,  // random two-byte characters only, LF: many LFs after lead-class bytes
  Ascii,          // plain ASCII, LF
  Utf8Japanese,   // Japanese in UTF-8, LF
  MebibyteLines,  // Shift-JIS lines of 1 MiB each, LF
};

struct CorpusInfo {
  Corpus corpus;
  const char* name;
  bool needsChange;  // whether a conversion rewrites it
};

const std::vector<CorpusInfo>& AllCorpora();

// About `size` bytes (whole lines, so a little more) of the chosen text.
std::string MakeCorpus(Corpus corpus, std::size_t size);

}  // namespace lorvex::bench
