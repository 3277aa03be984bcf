// The kind of a binary file, named by the signature its first bytes carry:
// a PNG image or a gzip stream is no text with a stray NUL, and converting
// it with --force would ruin it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "texts/cli_texts.h"

namespace lorvex::cli {

struct FileKind {
  std::string_view format;  // "PNG", "gzip"
  CliText category;         // KindImage, KindCompressed ...
};

// How many of the first bytes SignatureKind needs at most.
inline constexpr std::size_t kSignatureBytes = 264;

// The kind that `head`, the first bytes of a file, names; none for a file
// without a signature known here.
std::optional<FileKind> SignatureKind(std::string_view head) noexcept;

}  // namespace lorvex::cli
