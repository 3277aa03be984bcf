// Standard input, output and error as the command line uses them.
#pragma once

#include <memory>

#include "conversion/stream_conversion.h"
#include "platform/replace.h"

namespace lorvex::replace {

// Standard input, rewindable: a seekable input rewinds in place, any other is
// first copied to an anonymous temporary file. Binary on Windows. `failure`
// may tell of a temporary file left behind even when a source comes back.
std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure);

// Standard output as a sink that takes every byte through Write (binary on
// Windows). Begin with a non-zero prefix and Discard are not supported.
std::unique_ptr<ByteSink> StandardOutputSink();

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

}  // namespace lorvex::replace
