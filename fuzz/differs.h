// How a fuzz target ends on a difference: the words go to stderr and the run
// aborts, so that libFuzzer keeps the input that led there.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lorvex::fuzz {

// What the target found so far about the input, shown after the words.
inline std::string& DifferenceContext() {
  static std::string context;
  return context;
}

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void Differs(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n%s\n", DifferenceContext().c_str());
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Differs("%s", what);
}

}  // namespace lorvex::fuzz
