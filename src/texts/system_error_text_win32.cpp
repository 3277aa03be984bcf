/*
 * Sorts out which system failures mean that a file is not there, and words system error codes for
 * the command line, with the number kept in the text.
 */
#include <windows.h>

#include <cstdint>

#include "conversion/io_error.h"
#include "files/replace.h"
#include "texts/cli_texts.h"

namespace lorvex::replace {

bool IsNotFound(const Failure& failure) noexcept {
  // The code is compared only after the failure proves to be a System one.
  return failure.what == Refusal::System &&
         (failure.code == ERROR_FILE_NOT_FOUND || failure.code == ERROR_PATH_NOT_FOUND ||
          failure.code == ERROR_INVALID_NAME || failure.code == ERROR_DIRECTORY);
}

std::string SystemErrorText(int code) {
  const auto unsignedCode = static_cast<std::uint32_t>(code);
  // A code without a text of its own is told as "I/O ｴﾗｰ (N)".
  if (!HasOwnIoErrorText(unsignedCode)) {
    // Stays empty for codes not singled out here. A sharing violation, code 32, ends in " (code
    // 32)".
    std::string own;
    if (code == ERROR_SHARING_VIOLATION) own = CliTextOf(CliText::SharingViolation);
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
      own = CliTextOf(CliText::DiskFull);
    }
    if (own.empty()) return IoErrorText(unsignedCode);
    return own + " (code " + std::to_string(code) + ")";
  }
  return IoErrorText(unsignedCode) + " (code " + std::to_string(code) + ")";
}

}  // namespace lorvex::replace
