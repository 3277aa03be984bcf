// Texts from the program's string table, in the ANSI code page.
#pragma once

#include <string>

namespace lorvex {

// Empty when the table has no such text.
std::string LoadResourceText(unsigned id);

}  // namespace lorvex
