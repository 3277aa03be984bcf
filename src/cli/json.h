// JSON as lorvex-convert writes it: strings, a file's name as a field, and
// the record of a file that failed. The records of each mode are
// json_output.cpp's.
#pragma once

#include <string>

namespace lorvex::cli {

// A JSON string, quotes included, of valid UTF-8.
std::string JsonString(const std::string& utf8);

// Each byte that is not part of a valid UTF-8 sequence as U+FFFD.
std::string WithReplacementCharacters(const std::string& s);

// The "path" field of a JSON object, and where the name is not valid UTF-8
// (or on Windows not valid in the code page) a "pathBase64" field after it
// with the name's own bytes: "path" then shows each invalid byte as U+FFFD.
std::string JsonPath(const std::string& path);

// The JSON record of a file that failed, and the field that a record gains
// when its file fails.
std::string ErrorJson(const std::string& path, const std::string& message);
std::string WithErrorField(std::string record, const std::string& message);

}  // namespace lorvex::cli
