// The rules by which the window program derives the texts it shows from other
// texts. Kept apart from any window so that they can be checked on their own.
#pragma once

#include <string>
#include <string_view>

#include "conversion/dbcs.h"

namespace lorvex::ui {

// The caption of every message window and error box: the program file's name
// after its last '\', cut at its first '.', lower-cased by the system from its
// second byte on, the first byte keeping its case. A '\' or '.' that is the
// second half of a two-byte character does not count.
std::string ApplicationTitleFrom(std::string_view programPath, bool doubleByteSystem,
                                 const LeadByteSet& leads);

// The text of the error box: the message, with a "." after it when its last
// character begins with a byte above '.', so a sentence that already ends in
// punctuation or a closing bracket is left alone.
std::string ErrorBoxText(std::string message, bool doubleByteSystem, const LeadByteSet& leads);

}  // namespace lorvex::ui
