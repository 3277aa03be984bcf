// streams/: standard input, output and error, and the console (Win32 and
// POSIX side by side).
//
// Standard input, output and error as the command line uses them. Every
// byte for standard output goes through here, so that every failure to
// write it, up to its close, is seen; and a standard stream that was closed
// when the program started stays closed in effect, though its number is held
// so that no file the program opens can take it.
#pragma once

#include <memory>
#include <string>

#include "conversion/stream_conversion.h"
#include "files/replace.h"
#include "streams/console.h"

namespace lorvex::replace {

// Raised when writing standard output fails.
class OutputFailure : public SystemFailure {
 public:
  using SystemFailure::SystemFailure;
};

// To be called first, before anything is opened. Remembers which standard
// streams are closed; on POSIX puts /dev/null on their numbers. Answers with
// the error code when that fails, for the program must not go on: its next
// file would become one of them.
int HoldStandardStreams();

// Standard input, rewindable: a seekable input rewinds in place, any other is
// first copied to an anonymous temporary file. Binary on Windows. `failure`
// may tell of a temporary file left behind even when a source comes back.
std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure);

// The error code that reading standard input fails with because it was
// closed at the start; 0 when it was open.
int StandardInputClosedError();

// True when standard input and standard output are one regular file, which
// a filter would read while it grows it.
bool StandardInputIsOutput();

// Writes all of `data` to standard output, as it is. Throws OutputFailure;
// a standard output closed at the start fails as a closed one does.
void WriteStandardOutput(const char* data, std::size_t size);

// Lines of text ending in "\n" (UTF-8 with names in WTF-8 on Windows). On
// POSIX they are written as they are. On Windows a console takes them as
// UTF-16, whatever its code page; elsewhere they end in CR LF, and shown
// text is in the ANSI code page (see AnsiCodePageText).
void WriteStandardOutputText(const std::string& text, TextForm form = TextForm::Shown);

// Messages for standard error, as shown text is written to standard output.
// A failure is not told: there is nowhere left to tell it.
void WriteStandardErrorText(const std::string& text);

// Closes standard output, which nothing may write after it. Answers with
// the error code when the system reports that the output failed. A
// standard output closed at the start that nothing was written to closes
// well.
int CloseStandardOutput();

// Standard output as a sink that takes every byte through Write (binary on
// Windows). Begin with a non-zero prefix and Discard are not supported.
std::unique_ptr<ByteSink> StandardOutputSink();

// True when standard output is a terminal (a console on Windows): its lines
// are then written one at a time.
bool StandardOutputIsTerminal();

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

}  // namespace lorvex::replace
