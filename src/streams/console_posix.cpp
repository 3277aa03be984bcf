/*
 * Reports no console on POSIX, returns from WaitForKey at once and passes text through unchanged.
 */
#include "streams/console.h"

namespace lorvex::replace {

bool ConsoleIsOwn() { return false; }

bool StandardInputIsConsole() { return false; }

void WaitForKey() {}

std::string AnsiCodePageText(std::string_view text) { return std::string(text); }

}  // namespace lorvex::replace
