// The engine's speed in bytes per second on texts made in code, all in
// memory:
// - Convert, Inspect: the block-at-a-time pass (ConvertStream, InspectStream);
// - ConvertFile128: the window program's whole conversion (first look, copy
//   through 128-byte line files, replace) on files held in memory;
// - LineByLine.Pieces: the copy loop the command line had before the block-at-
//   a-time pass (ReadLinePiece, LineBreakNormaliser::Feed, WriteBytes through
//   64 KiB line files);
// - LineByLine.ReadLine: the literal rules, ReadLine then NormaliseLineBreaks
//   then WriteLine.
//
// The scan (SSE2 or memchr) is chosen once per process: run again with
// LORVEX_SCAN=portable for the other one. The line-by-line paths do not
// depend on it and run only in the default run.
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
constexpr std::size_t kWindowBuffer = 128;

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

// The command line's copy loop before the block-at-a-time pass: each line
// streamed in pieces of at most 64 KiB, its breaks rewritten on the way.
void LinePieces(benchmark::State& state, const std::string& text) {
  constexpr std::size_t kPiece = 64 * 1024;
  MemorySystemCalls fs;
  fs.files["in.txt"] = text;
  LineBreakNormaliser normaliser(CurrentLeadBytes());
  std::string piece;
  piece.reserve(kPiece);
  for (auto _ : state) {
    LineFile in(fs, kOldCliBuffer);
    LineFile out(fs, kOldCliBuffer);
    OpenForReading(in, "in.txt");
    CheckIoResult();
    OpenForWriting(out, "out.txt");
    CheckIoResult();
    const auto write = [&](const char* data, std::size_t size) {
      WriteBytes(out, std::string_view(data, size));
      CheckIoResult();
    };
    for (;;) {
      const bool atEnd = AtEndOfText(in);
      CheckIoResult();
      if (atEnd) break;
      normaliser.Reset();
      bool more = true;
      while (more) {
        piece.clear();
        more = ReadLinePiece(in, piece, kPiece);
        normaliser.Feed(piece, write);
      }
      const bool endedByCr = SkipLineEnd(in);
      CheckIoResult();
      if (endedByCr || !normaliser.EndsWithConvertedLf()) write("\r\n", 2);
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

// The window program's conversion with its 128-byte buffers, less the system
// calls and the pause. The file is put back outside the timing.
void ConvertFile128(benchmark::State& state, const std::string& text) {
  MemorySystemCalls fs;
  NoMessages messages;
  for (auto _ : state) {
    state.PauseTiming();
    fs.files["text.txt"] = text;
    state.ResumeTiming();
    ConvertFile("text.txt", fs, messages, ConvertSettings{kWindowBuffer});
  }
  if (messages.shown) state.SkipWithError("a message was shown");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class Run>
void Add(const std::string& name, Run run) {
  benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
  const std::string scan = UseSse2Scan() ? "/sse2" : "/portable";
  const char* forced = std::getenv("LORVEX_SCAN");
  const bool forcedPortable = forced && std::strcmp(forced, "portable") == 0;
  const std::size_t size = CorpusSize();
  // Kept alive for the whole run; the benchmarks hold references.
  static std::vector<std::unique_ptr<std::string>> texts;
  for (const CorpusInfo& info : AllCorpora()) {
    texts.push_back(std::make_unique<std::string>(MakeCorpus(info.corpus, size)));
    const std::string& text = *texts.back();
    const std::string name = std::string("/") + info.name;
    Add("Convert" + name + scan, [&](benchmark::State& s) { Convert(s, info, text); });
    Add("Inspect" + name + scan, [&](benchmark::State& s) { Inspect(s, info, text); });
    Add("ConvertFile128" + name + scan, [&](benchmark::State& s) { ConvertFile128(s, text); });
    if (forcedPortable) continue;
    Add("LineByLine.Pieces" + name, [&](benchmark::State& s) { LinePieces(s, text); });
    Add("LineByLine.ReadLine" + name, [&](benchmark::State& s) { ReadLineNormalise(s, text); });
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
