// The engine's speed in bytes per second on texts made in code: the block-at-
// a-time pass (ConvertStream, InspectStream) beside the line-by-line path it
// replaces on the command line (ReadLine and NormaliseLineBreaks through a
// LineFile, and ConvertFile with the command line's old 64 KiB buffers), both
// on memory only.
//
// The scan (SSE2 or memchr) is chosen once per process: run again with
// LORVEX_SCAN=portable for the other one. The line-by-line path does not
// depend on it and runs only in the default run.
//
// LORVEX_BENCH_MIB sets the size of each text (default 8).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "conversion/block_scan.h"
#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "conversion/line_breaks.h"
#include "conversion/line_file.h"
#include "conversion/stream_conversion.h"
#include "corpus.h"
#include "memory_system_calls.h"

namespace lorvex::bench {
namespace {

constexpr std::size_t kOldCliBuffer = 64 * 1024;

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(const std::string& data) : data_(data) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }
  void Rewind() override { position_ = 0; }

 private:
  const std::string& data_;
  std::size_t position_ = 0;
};

// Writes into one buffer allocated (and touched) once, as large as any output
// can be: every LF may become CR LF.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(const std::string& input)
      : input_(input), capacity_(2 * input.size() + 16), out_(new char[capacity_]) {
    std::memset(out_.get(), 0, capacity_);
  }
  void Reset() noexcept { size_ = 0; }
  std::size_t Size() const noexcept { return size_; }

  void Begin(std::uint64_t unchangedPrefix) override {
    size_ = static_cast<std::size_t>(unchangedPrefix);
    std::memcpy(out_.get(), input_.data(), size_);
  }
  void Write(const char* data, std::size_t size) override {
    if (size > capacity_ - size_) std::abort();
    std::memcpy(out_.get() + size_, data, size);
    size_ += size;
  }
  void Discard() override { size_ = 0; }

 private:
  const std::string& input_;
  std::size_t capacity_;
  std::unique_ptr<char[]> out_;
  std::size_t size_ = 0;
};

std::size_t CorpusSize() {
  const char* mib = std::getenv("LORVEX_BENCH_MIB");
  const long n = mib ? std::atol(mib) : 8;
  return static_cast<std::size_t>(n > 0 ? n : 8) << 20;
}

ConvertOptions EngineOptions() {
  ConvertOptions options;
  options.codePageLeads = CurrentLeadBytes();
  return options;
}

ConversionOutcome Expected(const CorpusInfo& info) {
  return info.needsChange ? ConversionOutcome::Converted : ConversionOutcome::Unchanged;
}

void Convert(benchmark::State& state, const CorpusInfo& info, const std::string& text) {
  const ConvertOptions options = EngineOptions();
  MemorySink sink(text);
  for (auto _ : state) {
    MemorySource source(text);
    sink.Reset();
    const TextReport report = ConvertStream(source, sink, options);
    benchmark::DoNotOptimize(sink.Size());
    if (report.outcome != Expected(info)) {
      state.SkipWithError("unexpected outcome");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Inspect(benchmark::State& state, const CorpusInfo& info, const std::string& text) {
  const ConvertOptions options = EngineOptions();
  for (auto _ : state) {
    MemorySource source(text);
    const TextReport report = InspectStream(source, options);
    benchmark::DoNotOptimize(report.breaks.lf);
    if (report.outcome != Expected(info)) {
      state.SkipWithError("unexpected outcome");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The literal path: whole lines through ReadLine, their breaks rewritten by
// NormaliseLineBreaks, written back with WriteLine.
void ReadLineNormalise(benchmark::State& state, const std::string& text) {
  MemorySystemCalls fs;
  fs.files["in.txt"] = text;
  for (auto _ : state) {
    LineFile in(fs, kOldCliBuffer);
    LineFile out(fs, kOldCliBuffer);
    OpenForReading(in, "in.txt");
    CheckIoResult();
    OpenForWriting(out, "out.txt");
    CheckIoResult();
    for (;;) {
      const bool atEnd = AtEndOfText(in);
      CheckIoResult();
      if (atEnd) break;
      std::string line = ReadLine(in);
      CheckIoResult();
      WriteLine(out, NormaliseLineBreaks(std::move(line)));
      CheckIoResult();
    }
    CloseLineFile(in);
    CloseLineFile(out);
    CheckIoResult();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

class NoMessages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage) override { shown = true; }
  bool shown = false;
};

// ConvertFile as the command line ran it before the block-at-a-time pass:
// temporary file, copy, replace. The file is put back outside the timing.
void ConvertFileOldCli(benchmark::State& state, const std::string& text) {
  MemorySystemCalls fs;
  NoMessages messages;
  for (auto _ : state) {
    state.PauseTiming();
    fs.files["text.txt"] = text;
    state.ResumeTiming();
    ConvertFile("text.txt", fs, messages, ConvertSettings{kOldCliBuffer});
  }
  if (messages.shown) state.SkipWithError("a message was shown");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RegisterAll() {
  const std::string scan = UseSse2Scan() ? "sse2" : "portable";
  const char* forced = std::getenv("LORVEX_SCAN");
  const bool forcedPortable = forced && std::strcmp(forced, "portable") == 0;
  const std::size_t size = CorpusSize();
  // Kept alive for the whole run; the benchmarks hold references.
  static std::vector<std::unique_ptr<std::string>> texts;
  for (const CorpusInfo& info : AllCorpora()) {
    texts.push_back(std::make_unique<std::string>(MakeCorpus(info.corpus, size)));
    const std::string& text = *texts.back();
    const std::string name = std::string("/") + info.name;
    benchmark::RegisterBenchmark(("Convert" + name + "/" + scan).c_str(), [&info, &text](
                                                                              benchmark::State& s) {
      Convert(s, info, text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Inspect" + name + "/" + scan).c_str(), [&info, &text](
                                                                              benchmark::State& s) {
      Inspect(s, info, text);
    })->Unit(benchmark::kMillisecond);
    if (forcedPortable) continue;
    benchmark::RegisterBenchmark(("LineByLine.ReadLine" + name).c_str(), [&text](
                                                                             benchmark::State& s) {
      ReadLineNormalise(s, text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LineByLine.ConvertFile" + name).c_str(),
                                 [&text](benchmark::State& s) { ConvertFileOldCli(s, text); })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace lorvex::bench

int main(int argc, char** argv) {
  using namespace lorvex;
  LoadLeadByteSet(*CodePageByName("932"));
  benchmark::AddCustomContext("scan", UseSse2Scan() ? "sse2" : "memchr (LORVEX_SCAN=portable)");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
