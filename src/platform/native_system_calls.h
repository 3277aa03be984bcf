// platform/: the machine's system calls behind the engine's interface
// (Win32 and POSIX side by side) and the encodings of names (WTF-8). It
// includes nothing but the engine.
//
// The system calls of the machine the program runs on.
#pragma once

#include <memory>
#include <optional>

#include "conversion/system_calls.h"

namespace lorvex {

// On Windows the ANSI code page is the system's own and `posixCodePage` is
// ignored. POSIX has no ANSI code page, so the caller names one there.
std::unique_ptr<SystemCalls> MakeNativeSystemCalls(const CodePageInfo& posixCodePage = {});

}  // namespace lorvex
