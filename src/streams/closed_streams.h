// The standard streams that are closed: those the process was started
// without, and standard output once the program has closed it. Every system
// keeps one record of them here, which each read, write and close looks at
// first; what tells that a stream was closed at the start, and what holds
// its number meanwhile, is each system's own (standard_streams_posix.cpp,
// standard_streams_win32.cpp).
#pragma once

namespace lorvex::replace {

// `which`: 0 standard input, 1 standard output, 2 standard error.
bool StreamClosed(int which) noexcept;
void NoteStreamClosed(int which) noexcept;

// Each system's part. HoldStandardStreams asks for the streams in order,
// and holds each closed one before it looks at the next.
bool StartedWithoutStream(int which);
// Keeps the program's next file off the number of the closed stream
// `which`: 0, or the error that keeps it from being held.
int HoldClosedStream(int which);
// The error that reading or writing a closed stream gives.
int ClosedStreamError() noexcept;

}  // namespace lorvex::replace
