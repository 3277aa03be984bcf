/*
 * Words the conversion's messages in fixed English and makes EnglishIoErrorText the source of I/O
 * error texts, with no table lookup involved.
 */
#include "texts/conversion_texts.h"

namespace lorvex {

std::string ConversionMessageText(ConversionMessage message) {
  switch (message) {
    case ConversionMessage::SourceNotDeleted:
      return "could not delete the original file; the converted text is in the temporary file";
    case ConversionMessage::TempNotRenamed:
      return "could not give the temporary file the original name; the converted text is in it";
    case ConversionMessage::DataAfterEndOfText:
      return "data follows the EOF character (0x1A); the file was not converted";
    case ConversionMessage::BinaryFile:
      return "binary file; the file was not converted";
  }
  // Reached when the value matches none of the cases above; the caller gets an empty string.
  return {};
}

void UseSystemIoErrorTexts() { SetIoErrorTextSource(&EnglishIoErrorText); }

}  // namespace lorvex
