/*
 * Answers with the English table throughout, and gives the engine's I/O errors English words too.
 */
#include "conversion/io_error.h"
#include "texts/cli_texts.h"

namespace lorvex {

CliLanguage CliLanguageInUse() { return CliLanguage::English; }

std::string CliTextOf(CliText text) { return EnglishCliText(text); }

void UseCliIoErrorTexts() { SetIoErrorTextSource(&EnglishIoErrorText); }

}  // namespace lorvex
