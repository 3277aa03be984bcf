#include "ui/text_rules.h"

#include <windows.h>

namespace lorvex::ui {
namespace {

// 1-based index of the first `wanted` byte at or after the 1-based index
// `from` that is not the second half of a two-byte character, or 0.
std::size_t FirstSingleFrom(std::string_view text, std::size_t from, char wanted, bool dbcs,
                            const LeadByteSet& leads) {
  for (std::size_t i = from; i <= text.size(); ++i) {
    if (text[i - 1] == wanted && ByteKindAt(dbcs, leads, text, i) != ByteKind::Trail) return i;
  }
  return 0;
}

}  // namespace

std::string ApplicationTitleFrom(std::string_view programPath, bool doubleByteSystem,
                                 const LeadByteSet& leads) {
  // The name is taken by index within the whole path, so each byte's kind is
  // judged with all the bytes before it.
  const std::size_t slash = LastSingleByteOf(doubleByteSystem, leads, programPath, "\\");
  const std::size_t dot = FirstSingleFrom(programPath, slash + 1, '.', doubleByteSystem, leads);
  const std::size_t end = dot != 0 ? dot - 1 : programPath.size();
  std::string title(programPath.substr(slash, end - slash));
  if (title.size() > 1) {
    // CharLowerA works up to the first NUL; the rest of a name never holds one.
    CharLowerA(title.data() + 1);
  }
  return title;
}

std::string ErrorBoxText(std::string message, bool doubleByteSystem, const LeadByteSet& leads) {
  if (message.empty()) return message;
  std::size_t last = message.size();
  if (ByteKindAt(doubleByteSystem, leads, message, last) == ByteKind::Trail) --last;
  if (static_cast<unsigned char>(message[last - 1]) > '.') message += '.';
  return message;
}

}  // namespace lorvex::ui
