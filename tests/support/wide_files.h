// Files reached by their UTF-16 names, for the Windows tests of names that
// the ANSI code page cannot write, or that the ANSI calls would change.
#pragma once

#include <string>

namespace lorvex::test {

std::wstring WideFromAnsi(const std::string& ansi);
std::wstring WideFromUtf8(const std::string& utf8);

// Fails the test when the file cannot be made.
void WriteWide(const std::wstring& path, const std::string& bytes);
// The first 256 bytes, or "(cannot open: CODE)".
std::string ReadWide(const std::wstring& path);

}  // namespace lorvex::test
