/*
 * Looks up error texts through a replaceable process-wide function, with a linear search of the
 * English table as default.
 */
#include "conversion/io_error.h"

namespace lorvex {
namespace {

IoErrorTextSource gTextSource = &EnglishIoErrorText;

}  // namespace

void SetIoErrorTextSource(IoErrorTextSource source) noexcept {
  // Null restores the English texts, so IoErrorText can call the pointer unchecked.
  gTextSource = source ? source : &EnglishIoErrorText;
}

std::string IoErrorText(std::uint32_t code) { return gTextSource(code); }

std::string EnglishIoErrorText(std::uint32_t code) {
  for (const NamedIoError& named : kNamedIoErrors) {
    if (named.code == code) return std::string(named.english);
  }
  return "I/O error (" + std::to_string(code) + ")";
}

}  // namespace lorvex
