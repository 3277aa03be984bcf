/*
 * Takes the conversion's messages from the string table and installs one of two instances of a
 * single I/O error lookup, which differ in byte encoding and in table entries. Both fall back to
 * EnglishIoErrorText.
 */
#include "resource.h"
#include "texts/conversion_texts.h"
#include "texts/resource_text.h"

namespace lorvex {
namespace {

// `base` and `other`: the window program's entries, or the command line's.
template <TextBytes bytes, unsigned base, unsigned other>
std::string ResourceIoErrorText(std::uint32_t code) {
  if (HasOwnIoErrorText(code)) {
    // The error code is the offset from base, so the table's entries must be numbered by code.
    std::string text = LoadResourceText(base + code, bytes);
    if (!text.empty()) return text;
  } else {
    std::string text = LoadResourceText(other, bytes);
    // For code 1234 the two characters of the mark become "1234"; an entry that is missing or
    // lacks the mark falls through to the English text.
    const auto at = text.find("%d");
    if (at != std::string::npos) return text.replace(at, 2, std::to_string(code));
  }
  return EnglishIoErrorText(code);
}

}  // namespace

std::string ConversionMessageText(ConversionMessage message) {
  switch (message) {
    case ConversionMessage::SourceNotDeleted:
      return LoadResourceText(IDS_SOURCE_NOT_DELETED);
    case ConversionMessage::TempNotRenamed:
      return LoadResourceText(IDS_TEMP_NOT_RENAMED);
    case ConversionMessage::DataAfterEndOfText:
      return LoadResourceText(IDS_DATA_AFTER_END_OF_TEXT);
    case ConversionMessage::BinaryFile:
      return LoadResourceText(IDS_BINARY_FILE);
  }
  return {};
}

void UseSystemIoErrorTexts() {
  SetIoErrorTextSource(
      &ResourceIoErrorText<TextBytes::AnsiCodePage, IDS_IO_ERROR_BASE, IDS_IO_ERROR_OTHER>);
}

void UseUtf8IoErrorTexts() {
  SetIoErrorTextSource(
      &ResourceIoErrorText<TextBytes::Utf8, IDS_CLI_IO_ERROR_BASE, IDS_CLI_IO_ERROR_OTHER>);
}

}  // namespace lorvex
