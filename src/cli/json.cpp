/*
 * Builds JSON text by hand from names and messages whose bytes may not be valid UTF-8. Names go
 * through JsonPath, which checks them and writes either the name alone or a repaired form with the
 * raw bytes in base64 beside it. Messages go through WithErrorField, which repairs them and adds
 * them to a finished record. JsonString escapes for both and passes bytes from 0x80 up unchanged,
 * so its callers must hand it valid UTF-8.
 */
#include "cli/json.h"

#include <cstdint>
#include <cstdio>

#include "platform/wtf8.h"

namespace lorvex::cli {
namespace {

// The length of a valid UTF-8 sequence at `at`, or 0: WTF-8's lone
// surrogates are not UTF-8.
std::size_t Utf8Length(const std::string& s, std::size_t at) {
  const CodePoint point = Wtf8CodePointAt(s, at);
  return point.value >= 0xD800 && point.value <= 0xDFFF ? 0 : point.length;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (const std::size_t length = Utf8Length(s, i)) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each group of three bytes, a part group included: 4 bytes give (4 + 2) / 3 * 4
  // = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The bytes fill 24 bits from the top, and missing ones stay zero. The single byte 0x4D gives
    // 0x4D0000, so digits 19 and 16 and two pads: "TQ==".
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

// Each byte that is not part of a valid UTF-8 sequence as U+FFFD.
std::string WithReplacementCharacters(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : Utf8Length(s, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(s, i, length);
      i += length;
    }
  }
  return out;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char hex[8];
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += utf8[i++];
    } else if (byte == '\n') {
      out += "\\n";
      ++i;
    } else if (byte == '\r') {
      out += "\\r";
      ++i;
    } else if (byte == '\t') {
      out += "\\t";
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\u%04x", byte);
      out += hex;
      ++i;
    } else {
      out += utf8[i++];
    }
  }
  return out + "\"";
}

// A name is its own bytes on POSIX and WTF-8 on Windows: UTF-8 but for a
// lone surrogate, which the base64 field then keeps.
std::string JsonPath(const std::string& path) {
  if (IsUtf8(path)) return "\"path\":" + JsonString(path);
  return "\"path\":" + JsonString(WithReplacementCharacters(path)) + ",\"pathBase64\":\"" +
         Base64(path) + "\"";
}

std::string WithErrorField(std::string record, const std::string& message) {
  // Goes in before the last character, so the record must end with its closing brace and already
  // hold a field for the comma to follow.
  record.insert(record.size() - 1, ",\"error\":" + JsonString(WithReplacementCharacters(message)));
  return record;
}

std::string ErrorJson(const std::string& path, const std::string& message) {
  return WithErrorField("{" + JsonPath(path) + "}", message);
}

}  // namespace lorvex::cli
