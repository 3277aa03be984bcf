// Texts from the program's string table: in the ANSI code page for the
// window program, in UTF-8 for the command line, which may run under a code
// page that has none of the table's characters.
#pragma once

#include <string>

namespace lorvex {

enum class TextBytes { AnsiCodePage, Utf8 };

// Empty when the table has no such text.
std::string LoadResourceText(unsigned id, TextBytes bytes = TextBytes::AnsiCodePage);

}  // namespace lorvex
