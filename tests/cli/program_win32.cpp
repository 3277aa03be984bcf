/*
 * Starts the converter with CreateProcessW and waits for it, with standard input read from a
 * temporary file and the output written to others. RunProgram builds one command line and an
 * environment block in UTF-16, opens the inheritable handles the run asks for, and closes its own
 * copies before it reads the files back and deletes them. A thread drains standard error when that
 * is a pipe. Standard error, and standard output unless it is wanted raw, then get LF line ends.
 */
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "cli/program.h"
#include "support/scratch.h"

namespace lorvex::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempName() {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "lvx", 0, path);
  return path;
}

// The quoting that the C runtime's argument parser undoes.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    // Backslashes are held back until the next character shows whether they count as escapes: only
    // those before a quote do. So a\"b, with one backslash, gets 1 * 2 + 1 = 3 of them before its
    // quote, and a backslash before another character stays single.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// Write sharing lets AppendToInput open the input file a second time while the read handle on it
// is still open.
HANDLE Inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Standard output for the child as `run` asks; nullptr for none.
HANDLE OpenStandardOutput(const ProgramRun& run, const std::string& outPath,
                          const std::string& inPath) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  switch (run.output) {
    case Output::File:
      return Inheritable(outPath, true);
    case Output::Closed:
      return nullptr;
    case Output::Full:
      // Wine gives the host's files under Z:.
      return CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr);
    case Output::AppendToInput:
      return CreateFileA(inPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    case Output::PipeWithoutReader: {
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (!CreatePipe(&reader, &writer, &sa, 0)) return nullptr;
      CloseHandle(reader);
      return writer;
    }
  }
  return nullptr;
}

std::wstring WideFrom(const std::string& bytes, UINT codePage) {
  // MultiByteToWideChar treats a length of 0 as an error. Because the length is given, NULs inside
  // the bytes are converted like other characters, which the environment block relies on.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string WithoutCr(std::string text) {
  std::string out;
  // Only a CR right before an LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the very end stays.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
  }
  return out;
}

}  // namespace

std::string ConverterPath() { return FromHostPath(LORVEX_CONVERT_PATH); }

ProgramResult RunProgram(const ProgramRun& run) {
  const std::string inPath = TempName();
  const std::string outPath = TempName();
  const std::string errPath = TempName();
  std::ofstream(inPath, std::ios::binary) << run.input;

  // The environment: this process's own, plus the run's.
  std::string environment;
  // The block is a run of NUL-terminated strings that an empty one ends, so each entry is copied
  // along with its NUL.
  for (const char* entry = GetEnvironmentStringsA(); *entry; entry += std::strlen(entry) + 1) {
    environment.append(entry, std::strlen(entry) + 1);
  }
  for (const std::string& variable : run.environment) environment.append(variable + '\0');
  environment += '\0';

  // Everything as UTF-16, the way Explorer and the shells start programs.
  const UINT codePage = run.argsInUtf8 ? CP_UTF8 : CP_ACP;
  std::wstring wideCommand = WideFrom(Quote(ConverterPath()), CP_ACP);
  for (const std::string& arg : run.args) wideCommand += L" " + WideFrom(Quote(arg), codePage);
  std::wstring wideEnvironment = WideFrom(environment, CP_ACP);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = run.inputClosed ? nullptr : Inheritable(inPath, false);
  startup.hStdOutput = OpenStandardOutput(run, outPath, inPath);
  HANDLE errorReader = nullptr;
  if (run.errorToPipe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    CreatePipe(&errorReader, &startup.hStdError, &sa, 0);
    // CreatePipe made both ends inheritable; the reading end is for this process alone.
    SetHandleInformation(errorReader, HANDLE_FLAG_INHERIT, 0);
  } else {
    startup.hStdError = Inheritable(errPath, true);
  }
  std::string piped;
  // Started in either case, so the join below needs no condition: without a pipe errorReader is
  // null and the loop ends at once.
  std::thread pipeReader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (errorReader && ReadFile(errorReader, buffer, sizeof buffer, &got, nullptr) && got) {
      piped.append(buffer, got);
    }
  });
  PROCESS_INFORMATION process{};
  ProgramResult result;
  const std::wstring folder = WideFrom(run.workingFolder, CP_ACP);
  const bool started = CreateProcessW(
      nullptr, wideCommand.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
      wideEnvironment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  // The pipe ends when the program's end of it is the only one left.
  if (run.errorToPipe) CloseHandle(std::exchange(startup.hStdError, nullptr));
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.err = "(the program could not be started: error " + std::to_string(GetLastError()) + ")";
  }
  if (startup.hStdInput) CloseHandle(startup.hStdInput);
  if (startup.hStdOutput && startup.hStdOutput != INVALID_HANDLE_VALUE) {
    CloseHandle(startup.hStdOutput);
  }
  if (startup.hStdError) CloseHandle(startup.hStdError);
  pipeReader.join();
  if (errorReader) CloseHandle(errorReader);
  result.out = Slurp(run.output == Output::AppendToInput ? inPath : outPath);
  result.err += WithoutCr(run.errorToPipe ? piped : Slurp(errPath));
  if (!run.rawOutput) result.out = WithoutCr(result.out);
  // Deleted last: the handles were opened without delete sharing, so one still open would make
  // this fail.
  DeleteFileA(inPath.c_str());
  DeleteFileA(outPath.c_str());
  DeleteFileA(errPath.c_str());
  return result;
}

ProgramResult RunConverter(const std::vector<std::string>& args) {
  ProgramRun run;
  run.args = args;
  return RunProgram(run);
}

}  // namespace lorvex::test
