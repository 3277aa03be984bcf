// The window program's conversion alone, in a process of its own that a test
// can kill: ConvertFile on each path given, with the system's calls, the code
// page 932 and the window program's 128-byte buffers. Exit code 0 when every
// file went through without an error or a message, 1 otherwise.
#include <cstdio>
#include <memory>

#include "conversion/convert_file.h"
#include "platform/native_system_calls.h"

namespace {

class CountedMessages final : public lorvex::ConversionMessages {
 public:
  void ShowPlainMessage(lorvex::ConversionMessage) override { ++shown; }
  int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace lorvex;
  const CodePageInfo japanese = *CodePageByName("932");
  const std::unique_ptr<SystemCalls> fs = MakeNativeSystemCalls(japanese);
  LoadLeadByteSet(fs->AnsiCodePage());
  CountedMessages messages;
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      ConvertFile(argv[i], *fs, messages);
    } catch (const EInOutError& error) {
      std::fprintf(stderr, "%s: error %u\n", argv[i], error.Code());
      ++failed;
    }
  }
  return failed || messages.shown ? 1 : 0;
}
