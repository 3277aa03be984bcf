// The window program's conversion, ConvertFile, on a file system in memory,
// against the model, and the model against the literal line-by-line path
// (ReadLine, NormaliseLineBreaks, CR LF, with the mends). Also: no file of
// the user's is touched, no temporary file stays, no handle stays open; and
// the command line's engine with --keep-lf-after-lead-byte gives the same
// bytes as ConvertFile.
#include <cstdio>
#include <string>

#include "conversion/convert_file.h"
#include "conversion/stream_conversion.h"
#include "differs.h"
#include "fuzz_case.h"
#include "literal_path.h"
#include "models.h"
#include "support/memory_file_system.h"

namespace lorvex::fuzz {
namespace {

class Messages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage message) override { shown.push_back(message); }
  std::vector<ConversionMessage> shown;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = bytes_.copy(buffer, size, at_);
    at_ += n;
    return n;
  }
  void Rewind() override { at_ = 0; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The whole output, the unchanged prefix taken from the input.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string_view input) : input_(input) {}
  void Begin(std::uint64_t prefix) override { out.assign(input_.substr(0, prefix)); }
  void Write(const char* data, std::size_t size) override { out.append(data, size); }
  void Discard() override { out.clear(); }
  std::string out;

 private:
  std::string_view input_;
};

// What lorvex-convert --keep-lf-after-lead-byte makes of the file, towards
// CR LF or LF, with lone CRs kept or not.
std::string CommandLineKeepingLf(std::string_view file, const CodePageInfo& codePage,
                                 const ModelRules& rules = {}) {
  ConvertOptions options;
  options.codePageLeads = LeadBytesFrom(codePage);
  options.keepLfAfterLeadByte = true;
  options.target = rules.toLf ? BreakTarget::Lf : BreakTarget::CrLf;
  options.keepLoneCr = rules.keepLoneCr;
  StringSource source(file);
  StringSink sink(file);
  const TextReport report = ConvertStream(source, sink, options);
  return report.outcome == ConversionOutcome::Converted ? sink.out : std::string(file);
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  const std::string file(c.text);
  const ModelFile model = ModelConvertFile(file, LeadBytesFrom(c.codePage), false, ModelRules{});
  if (model.outcome == ModelOutcome::Converted || model.outcome == ModelOutcome::Unchanged) {
    if (model.kind != ModelKind::Utf16Le && model.kind != ModelKind::Utf16Be) {
      const CodePageInfo rules = model.codePageLeads ? c.codePage : CodePageInfo{};
      Check(LiteralConvert(file, rules, c.bufferSize) == model.bytes,
            "the literal path differs from the model");
    }
  }

  // Windows or POSIX names.
  const bool windows = c.flags & 2;
  test::MemoryFileSystem fs(windows ? PathSeparatorBytes{"\\:", "/"} : PathSeparatorBytes{"", "/"});
  const std::string folder = windows ? "C:\\d\\" : "/d/";
  const std::string path = folder + "a.txt";
  const std::string others = folder + kTempFileName;
  fs.folders.insert(folder.substr(0, folder.size() - 1));
  fs.files[path] = file;
  if (c.flag) fs.files[others] = "a file of the user's";  // a name to pass over

  LoadLeadByteSet(c.codePage);
  Messages messages;
  try {
    ConvertFile(path, fs, messages, ConvertSettings{c.bufferSize});
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "error %u\n", error.Code());
    Check(false, "ConvertFile raised an error on a file system that never fails");
  }
  Check(IoErrorCode() == 0, "a code is still pending");
  Check(fs.OpenHandles() == 0, "ConvertFile left a handle open");
  Check(fs.files.size() == (c.flag ? 2u : 1u), "a file was left behind or lost");
  if (c.flag) Check(fs.files[others] == "a file of the user's", "a file of the user's changed");

  switch (model.outcome) {
    case ModelOutcome::Binary:
      Check(messages.shown == std::vector{ConversionMessage::BinaryFile}, "no binary message");
      break;
    case ModelOutcome::DataAfterEndOfText:
      Check(messages.shown == std::vector{ConversionMessage::DataAfterEndOfText},
            "no message for data after the end of the text");
      break;
    case ModelOutcome::Converted:
    case ModelOutcome::Unchanged:
      Check(messages.shown.empty(), "a message for a plain conversion");
      break;
  }
  if (fs.files[path] != model.bytes) {
    std::fprintf(stderr, "file:     %s\nexpected: %s\ngot:      %s\n", Hex(file).c_str(),
                 Hex(model.bytes).c_str(), Hex(fs.files[path]).c_str());
    Check(false, "ConvertFile differs from the model");
  }
  if (CommandLineKeepingLf(file, c.codePage) != fs.files[path]) {
    Check(false,
          "the command line's engine with the window program's rule differs from ConvertFile");
  }
  // The same rule towards LF or with lone CRs kept, against the model.
  if (c.flags & 12) {
    const ModelRules rules{true, true, (c.flags & 4) != 0, (c.flags & 8) != 0};
    const ModelFile other = ModelConvertFile(file, LeadBytesFrom(c.codePage), false, rules);
    const std::string got = CommandLineKeepingLf(file, c.codePage, rules);
    if (got != other.bytes) {
      std::fprintf(stderr, "file:     %s\nexpected: %s\ngot:      %s\n", Hex(file).c_str(),
                   Hex(other.bytes).c_str(), Hex(got).c_str());
      Check(false, "the command line's engine towards LF or keeping CRs differs from the model");
    }
  }
  return 0;
}
