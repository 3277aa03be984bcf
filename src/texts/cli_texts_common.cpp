/*
 * Puts each value in at the first match of its mark, and drops a value whose mark the text lacks.
 */
#include "texts/cli_texts.h"

namespace lorvex {

std::string CliTextWith(CliText text, std::initializer_list<std::string> values) {
  std::string result = CliTextOf(text);
  char number = '1';
  for (const std::string& value : values) {
    const std::string mark = {'%', number++};
    const auto at = result.find(mark);
    if (at != std::string::npos) result.replace(at, mark.size(), value);
  }
  return result;
}

}  // namespace lorvex
