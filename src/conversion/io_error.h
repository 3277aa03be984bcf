// The error a failed text-file operation raises, and where its texts come
// from.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace lorvex {

class EInOutError : public std::exception {
 public:
  EInOutError(std::uint32_t code, std::string message)
      : code_(code), message_(std::move(message)) {}
  std::uint32_t Code() const noexcept { return code_; }
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::uint32_t code_;
  std::string message_;
};

// The codes that have a text of their own; every other code reads
// "I/O error (N)". The string table holds the same texts in Japanese, each
// under IDS_IO_ERROR(code).
struct NamedIoError {
  std::uint32_t code;
  std::string_view english;
};
inline constexpr NamedIoError kNamedIoErrors[] = {
    {2, "File not found"},          {3, "Invalid file name"},         {4, "Too many open files"},
    {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
    {106, "Invalid numeric input"},
};

constexpr bool HasOwnIoErrorText(std::uint32_t code) noexcept {
  for (const NamedIoError& named : kNamedIoErrors) {
    if (named.code == code) return true;
  }
  return false;
}

// The default gives English texts; a program with a string table installs
// its own source at start-up.
using IoErrorTextSource = std::string (*)(std::uint32_t code);
void SetIoErrorTextSource(IoErrorTextSource source) noexcept;
std::string IoErrorText(std::uint32_t code);
std::string EnglishIoErrorText(std::uint32_t code);

}  // namespace lorvex
