// Standard output as a sink: the same on every system, for every byte goes
// through WriteStandardOutput, which knows the system.
#include "streams/standard_streams.h"

namespace lorvex::replace {
namespace {

class OutputSink final : public ByteSink {
 public:
  void Begin(std::uint64_t) override {}
  void Write(const char* data, std::size_t size) override { WriteStandardOutput(data, size); }
  void Discard() override {}
};

}  // namespace

std::unique_ptr<ByteSink> StandardOutputSink() { return std::make_unique<OutputSink>(); }

}  // namespace lorvex::replace
