/*
 * Names the kind of a binary file by comparing its first bytes with a table of signatures. The
 * table is searched in order and the first match decides. A head too short for an entry just fails
 * to match it, so a short or empty file needs no special care.
 */
#include "cli/file_signature.h"

namespace lorvex::cli {
namespace {

struct Signature {
  // SignatureKind takes offset 8 as the mark of a RIFF container: any other signature placed there
  // would count only after "RIFF".
  std::size_t offset;
  // May hold NUL bytes, as TIFF's does; the sv literals keep the full length.
  std::string_view bytes;
  FileKind kind;
};

using namespace std::string_view_literals;

// Longer signatures before the shorter ones they begin with.
constexpr Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1A\n"sv, {"PNG", CliText::KindImage}},
    {0, "GIF87a"sv, {"GIF", CliText::KindImage}},
    {0, "GIF89a"sv, {"GIF", CliText::KindImage}},
    {0, "\xFF\xD8\xFF"sv, {"JPEG", CliText::KindImage}},
    {0, "II*\0"sv, {"TIFF", CliText::KindImage}},
    {0, "MM\0*"sv, {"TIFF", CliText::KindImage}},
    {8, "WEBP"sv, {"WebP", CliText::KindImage}},
    {0, "%PDF-"sv, {"PDF", CliText::KindDocument}},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, {"Microsoft Office", CliText::KindDocument}},
    {0, "PK\3\4"sv, {"zip", CliText::KindArchive}},
    {0, "PK\5\6"sv, {"zip", CliText::KindArchive}},
    {0, "7z\xBC\xAF\x27\x1C"sv, {"7z", CliText::KindArchive}},
    {0, "Rar!\x1A\x07"sv, {"RAR", CliText::KindArchive}},
    {257, "ustar"sv, {"tar", CliText::KindArchive}},
    {0, "\x1F\x8B"sv, {"gzip", CliText::KindCompressed}},
    {0,
     "\xFD"
     "7zXZ\0"sv,
     {"xz", CliText::KindCompressed}},
    {0, "BZh"sv, {"bzip2", CliText::KindCompressed}},
    {0, "\x28\xB5\x2F\xFD"sv, {"zstd", CliText::KindCompressed}},
    {0,
     "\x7F"
     "ELF"sv,
     {"ELF", CliText::KindExecutable}},
    {0, "\xCF\xFA\xED\xFE"sv, {"Mach-O", CliText::KindExecutable}},
    {0, "\xCE\xFA\xED\xFE"sv, {"Mach-O", CliText::KindExecutable}},
    {0, "\0asm"sv, {"WebAssembly", CliText::KindExecutable}},
    {0, "MZ"sv, {"Windows", CliText::KindExecutable}},
};

}  // namespace

std::optional<FileKind> SignatureKind(std::string_view head) noexcept {
  for (const Signature& signature : kSignatures) {
    // The length comes first because substr throws for an offset past the end, which would end the
    // program in a noexcept function. The tar entry needs 257 + 5 = 262 bytes, so a head of 200
    // passes it by.
    if (head.size() >= signature.offset + signature.bytes.size() &&
        head.substr(signature.offset, signature.bytes.size()) == signature.bytes) {
      // RIFF holds more than WebP: only that container's own tag counts.
      if (signature.offset == 8 && head.substr(0, 4) != "RIFF") continue;
      return signature.kind;
    }
  }
  return std::nullopt;
}

}  // namespace lorvex::cli
