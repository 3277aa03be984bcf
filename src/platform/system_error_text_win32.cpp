/*
 * Sorts out the failures that mean "no such file" and words Windows error codes for the user,
 * preferring IoErrorText and then the program's string table.
 */
#include <windows.h>

#include <cstdint>

#include "conversion/io_error.h"
#include "platform/replace.h"
#include "platform/resource_text.h"
#include "resource.h"

namespace lorvex::replace {

bool IsNotFound(const Failure& failure) noexcept {
  // The kind is tested first because other refusals, such as WriteBackIncomplete, carry a system
  // code too.
  return failure.what == Refusal::System &&
         (failure.code == ERROR_FILE_NOT_FOUND || failure.code == ERROR_PATH_NOT_FOUND ||
          failure.code == ERROR_INVALID_NAME || failure.code == ERROR_DIRECTORY);
}

std::string SystemErrorText(int code) {
  const auto unsignedCode = static_cast<std::uint32_t>(code);
  // A code without a text of its own is told as "I/O ｴﾗｰ (N)".
  if (!HasOwnIoErrorText(unsignedCode)) {
    unsigned id = 0;
    if (code == ERROR_SHARING_VIOLATION) id = IDS_CLI_SHARING_VIOLATION;
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) id = IDS_CLI_DISK_FULL;
    const std::string own = id ? LoadResourceText(id) : std::string();
    // Reached for codes without a string and when the table lacks the text. The number is already
    // in this text, so none is appended.
    if (own.empty()) return IoErrorText(unsignedCode);
    return own + " (code " + std::to_string(code) + ")";
  }
  return IoErrorText(unsignedCode) + " (code " + std::to_string(code) + ")";
}

}  // namespace lorvex::replace
