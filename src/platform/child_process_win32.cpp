/*
 * Runs a child process over two pipes, and gives the current folder with forward slashes. Start
 * makes the pipes and the process and keeps the handles the other methods use. The caller then
 * feeds the child with Write, ends its input with CloseInput, takes its output with Read until 0
 * and gets the exit code from Wait. A child blocks on a full output pipe, so a Wait before the
 * output is read may never return.
 */
#include <windows.h>

#include <algorithm>
#include <optional>

#include "platform/child_process.h"
#include "platform/wtf8.h"

namespace lorvex {
namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its pair of quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote, while one before a letter stays single.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote comes next, so a backslash that ends the argument is doubled to keep that
  // quote from being escaped.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring Wide(const std::string& wtf8) {
  const std::optional<std::u16string> wide = Utf16FromWtf8(wtf8);
  return wide ? std::wstring(wide->begin(), wide->end()) : std::wstring();
}

}  // namespace

std::string CurrentFolderPath() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::u16string buffer(size, u'\0');
  const DWORD got = GetCurrentDirectoryW(size, reinterpret_cast<wchar_t*>(buffer.data()));
  // The first call counts the terminating null, the second does not: C:\a gives 5, then 4. A
  // result of 5 or more means the folder became a longer one in between.
  if (got == 0 || got >= size) return {};
  buffer.resize(got);
  std::string path = Wtf8FromUtf16(buffer);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (output_) CloseHandle(output_);
  if (process_) {
    // Still set only when Start succeeded and Wait has not run since; the Wait below also closes
    // the handle.
    TerminateProcess(process_, 1);
    Wait();
  }
}

int ChildProcess::Start(const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return static_cast<int>(GetLastError());
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    const DWORD error = GetLastError();
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return static_cast<int>(error);
  }
  // Only the child's ends are inherited.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    line += Quoted(Wide(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  const DWORD error = started ? 0 : GetLastError();
  CloseHandle(inRead);
  // If the parent kept this write end open, Read would never see the end of the output.
  CloseHandle(outWrite);
  if (!started) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return static_cast<int>(error);
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  input_ = inWrite;
  output_ = outRead;
  return 0;
}

bool ChildProcess::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(input_, bytes.data() + done, chunk, &wrote, nullptr)) return false;
    done += wrote;
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (input_) CloseHandle(input_);
  input_ = nullptr;
}

std::size_t ChildProcess::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  if (!ReadFile(output_, buffer, chunk, &got, nullptr)) return 0;
  return got;
}

int ChildProcess::Wait() {
  // A second call also gives -1, as the first one closes the handle.
  if (!process_) return -1;
  WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  return static_cast<int>(code);
}

}  // namespace lorvex
