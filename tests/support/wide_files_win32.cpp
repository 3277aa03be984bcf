/*
 * Turns byte strings into UTF-16 and hands the result to CreateFileW, so that a test can write and
 * read back a file by its exact name.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "support/wide_files.h"

namespace lorvex::test {
namespace {

std::wstring WideFrom(const std::string& bytes, UINT codePage) {
  const int size = static_cast<int>(bytes.size());
  // This call only measures. The length is passed explicitly, so no terminator is counted, and an
  // empty string yields 0 here and an empty result.
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring WideFromAnsi(const std::string& ansi) { return WideFrom(ansi, CP_ACP); }

std::wstring WideFromUtf8(const std::string& utf8) { return WideFrom(utf8, CP_UTF8); }

void WriteWide(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // ASSERT_NE returns from this function alone; the calling test carries on.
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::string ReadWide(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(cannot open: " + std::to_string(GetLastError()) + ")";
  char buffer[256];
  DWORD got = 0;
  ReadFile(h, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(h);
  // Built with a length because the buffer has no terminator and may hold zero bytes.
  return std::string(buffer, got);
}

}  // namespace lorvex::test
