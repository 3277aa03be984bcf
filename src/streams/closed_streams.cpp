// The record of the closed standard streams, and its noting at the start,
// alike on every system: see closed_streams.h.
#include "streams/closed_streams.h"

#include "streams/standard_streams.h"

namespace lorvex::replace {
namespace {

bool gClosed[3];

}  // namespace

bool StreamClosed(int which) noexcept { return gClosed[which]; }

void NoteStreamClosed(int which) noexcept { gClosed[which] = true; }

int HoldStandardStreams() {
  for (int which = 0; which < 3; ++which) {
    if (!StartedWithoutStream(which)) continue;
    gClosed[which] = true;
    if (const int error = HoldClosedStream(which)) return error;
  }
  return 0;
}

int StandardInputClosedError() { return gClosed[0] ? ClosedStreamError() : 0; }

}  // namespace lorvex::replace
