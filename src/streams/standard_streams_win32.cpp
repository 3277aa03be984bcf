/*
 * Reads, writes and closes the three standard streams through their Win32 handles, which are asked
 * for by number (0, 1, 2) at each use. A stream noted as closed is tested for first, so that
 * reading and writing answer with one error code and standard error stays silent. Output then
 * takes one of two paths: a console gets UTF-16 through WriteConsoleW, anything else gets bytes
 * through WriteAll. Input that cannot seek is copied to a temporary file before a source is handed
 * out. Closing standard output notes it as closed, which turns away later writes.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/replace_file.h"
#include "files/win32_handles.h"
#include "streams/closed_streams.h"
#include "streams/standard_streams.h"

namespace lorvex::replace {
namespace {

using HandleInput = InputFile<Handle, HandleSource>;

// `which` indexes the table unchecked, so it must be 0, 1 or 2.
HANDLE Standard(int which) {
  static const DWORD kIds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return GetStdHandle(kIds[which]);
}

// Reading the mode works only on a console handle, so a file, a pipe or NUL answers false here.
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

// Whatever the console's code page, even 65001, it shows UTF-16 right.
DWORD WriteConsoleText(HANDLE console, const std::string& text) {
  const std::wstring units = Wide(text);
  // Older consoles refuse one write of more than about 64 KiB.
  constexpr std::size_t kPiece = 8192;
  // A text of 20000 units goes out as 8192, 8192 and 3616.
  for (std::size_t at = 0; at < units.size();) {
    std::size_t size = std::min(kPiece, units.size() - at);
    // A surrogate pair stays in one write.
    if (at + size < units.size() && units[at + size - 1] >= 0xD800 &&
        units[at + size - 1] <= 0xDBFF) {
      // Only a full piece can get here, as the last one ends with the text. So 8192 becomes 8191,
      // never 0, and the loop always moves on.
      --size;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, units.data() + at, static_cast<DWORD>(size), &written, nullptr)) {
      return GetLastError();
    }
    at += size;
  }
  return 0;
}

}  // namespace

// Without a handle, or with one that is no longer open.
bool StartedWithoutStream(int which) {
  const HANDLE h = Standard(which);
  // GetFileType answers FILE_TYPE_UNKNOWN both for a failure and for an open handle of a kind it
  // does not know. Only the last error tells them apart, so an old one must be cleared first.
  SetLastError(NO_ERROR);
  return h == nullptr || h == INVALID_HANDLE_VALUE ||
         (GetFileType(h) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR);
}

// Windows gives no number of a closed handle to a new file, so there is
// nothing to hold: only the closed ones are noted.
int HoldClosedStream(int) { return 0; }

int ClosedStreamError() noexcept { return ERROR_INVALID_HANDLE; }

std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure) {
  const HANDLE in = Standard(0);
  if (const int closed = StandardInputClosedError()) {
    failure = Failure::SystemError(closed);
    return nullptr;
  }
  // Only a disk file can be rewound in place. It starts at its present position, since whoever
  // started the program may have read part of it.
  if (GetFileType(in) == FILE_TYPE_DISK) {
    try {
      return std::make_unique<HandleInput>(in, false, Position(in));
    } catch (const SystemFailure&) {
      // not seekable after all: copied aside below
    }
  }
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  // With 0 as its number GetTempFileNameW also creates the file, which keeps the name taken until
  // CREATE_ALWAYS opens it again below.
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"lvx", 0, path)) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  const HANDLE spool = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (spool == INVALID_HANDLE_VALUE) {
    failure = Failure::SystemError(LastError());
    // The empty file made with the name is still there, and no handle will delete it on closing.
    // The error is taken before Remove, whose own calls could replace it.
    failure = std::move(failure).With(Remove(path, Narrow(path)));
    return nullptr;
  }
  auto source = std::make_unique<HandleInput>(spool, true, std::uint64_t{0});
  try {
    std::vector<char> buffer(kBlock);
    while (const std::size_t got = ReadSome(in, buffer.data(), buffer.size())) {
      WriteAll(spool, buffer.data(), got);
    }
    // Writing left the handle's one file pointer at the end; the source begins reading at 0.
    Seek(spool, 0);
  } catch (const SystemFailure& e) {
    failure = Failure::SystemError(e.Code());
    return nullptr;
  }
  return source;
}

bool StandardInputIsOutput() {
  if (StreamClosed(0) || StreamClosed(1)) return false;
  const HANDLE in = Standard(0);
  const HANDLE out = Standard(1);
  if (GetFileType(in) != FILE_TYPE_DISK || GetFileType(out) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  // A file index is unique only within its volume, so the serial number is compared too. When
  // either query fails the answer is false.
  return GetFileInformationByHandle(in, &a) && GetFileInformationByHandle(out, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void WriteStandardOutput(const char* data, std::size_t size) {
  if (StreamClosed(1)) throw OutputFailure(ClosedStreamError());
  try {
    WriteAll(Standard(1), data, size);
  } catch (const SystemFailure& e) {
    throw OutputFailure(e.Code());
  }
}

void WriteStandardOutputText(const std::string& text, TextForm form) {
  if (StreamClosed(1)) throw OutputFailure(ClosedStreamError());
  if (IsConsole(Standard(1))) {
    if (const DWORD error = WriteConsoleText(Standard(1), text)) throw OutputFailure(error);
    return;
  }
  if (form == TextForm::Shown) {
    const std::string ansi = AnsiCodePageText(text);
    WriteStandardOutput(ansi.data(), ansi.size());
    return;
  }
  std::string lines;
  // Room for one break in 32 bytes: 3200 bytes reserve 3300. With more breaks the string just
  // grows. "a\nb\n" goes from 4 bytes to 6.
  lines.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  WriteStandardOutput(lines.data(), lines.size());
}

void WriteStandardErrorText(const std::string& text) {
  if (StreamClosed(2)) return;
  const HANDLE err = Standard(2);
  if (IsConsole(err)) {
    WriteConsoleText(err, text);
    return;
  }
  const std::string ansi = AnsiCodePageText(text);
  try {
    WriteAll(err, ansi.data(), ansi.size());
  } catch (const SystemFailure&) {
    // nowhere left to tell it
  }
}

int CloseStandardOutput() {
  if (StreamClosed(1)) return 0;
  // Noted before the close, so that even after a failed one nothing is written and a second call
  // answers 0.
  NoteStreamClosed(1);
  if (!CloseHandle(Standard(1))) return LastError();
  // Windows may give the closed handle's value to a new object, which GetStdHandle would then pass
  // off as standard output.
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  return 0;
}

bool StandardOutputIsTerminal() { return !StreamClosed(1) && IsConsole(Standard(1)); }

bool StandardErrorIsTerminal() { return !StreamClosed(2) && IsConsole(Standard(2)); }

}  // namespace lorvex::replace
