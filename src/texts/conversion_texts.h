// The texts the conversion shows the user: the string table's Japanese texts
// on Windows, English ones on POSIX.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/convert_file.h"

namespace lorvex {

std::string ConversionMessageText(ConversionMessage message);

// Makes EInOutError carry this system's texts.
void UseSystemIoErrorTexts();

#ifdef _WIN32
// The command line's own entries for the same errors, in UTF-8.
void UseUtf8IoErrorTexts();
#endif

}  // namespace lorvex
