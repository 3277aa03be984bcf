// The window program's conversion three ways, which must agree byte for
// byte: ConvertFile streaming each line through its normaliser; the literal
// reading of the rules, ReadLine, then NormaliseLineBreaks, then CR LF, with
// the mends (no extra last line after a converted LF, SUBs at the very end
// dropped, data after a SUB keeps the file); and the model.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion/convert_file.h"
#include "conversion/line_breaks.h"
#include "fuzz_case.h"
#include "models.h"
#include "support/memory_file_system.h"

namespace lorvex::fuzz {
namespace {

const std::string kFolder = "/d/";
const std::string kPath = kFolder + "a.txt";
const std::string kOthers = "a file of the user's";

class Messages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage message) override { shown.push_back(message); }
  std::vector<ConversionMessage> shown;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// ReadLine and NormaliseLineBreaks, one line at a time, as the rules read.
ModelResult Literal(test::MemoryFileSystem& fs, std::size_t bufferSize, std::string_view file) {
  LineFile source(fs, bufferSize);
  OpenForReading(source, kPath);
  CheckIoResult();
  std::string out;
  std::string last;
  bool anyLine = false;
  for (;;) {
    const bool atEnd = AtEndOfText(source);
    CheckIoResult();
    if (atEnd) break;
    last = NormaliseLineBreaks(ReadLine(source));
    CheckIoResult();
    out += last + "\r\n";
    anyLine = true;
  }
  const bool clean = OnlyEndMarksRemain(source);
  CheckIoResult();
  CloseLineFile(source);
  CheckIoResult();
  if (!clean) return {std::string(file), true};
  // The mend for a last line that ends in a converted LF: a line has no CR,
  // so a CR LF at its end is an LF that was made CR LF. It only applies when
  // the text did not end with a line end of its own.
  const std::string_view text = file.substr(0, file.find('\x1A'));
  const bool endedByLineEnd = !text.empty() && (text.back() == '\r' || text.ends_with("\r\n"));
  if (anyLine && !endedByLineEnd && last.ends_with("\r\n")) out.resize(out.size() - 2);
  return {out, false};
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const FuzzCase c = ReadCase(data, size);
  LoadLeadByteSet(c.codePage);
  const std::string file(c.text);

  test::MemoryFileSystem fs;
  fs.folders.insert("/d");
  fs.files[kPath] = file;
  if (c.flag) fs.files[kFolder + kTempFileName] = kOthers;  // a name to pass over
  const ModelResult literal = Literal(fs, c.bufferSize, file);
  Check(fs.OpenHandles() == 0, "the literal reading left a handle open");

  Messages messages;
  try {
    ConvertFile(kPath, fs, messages, ConvertSettings{c.bufferSize});
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "error %u\n", error.Code());
    Fail("ConvertFile raised an error on a file system that never fails");
  }
  Check(IoErrorCode() == 0, "a code is still pending");
  Check(fs.OpenHandles() == 0, "ConvertFile left a handle open");
  Check(fs.files.size() == (c.flag ? 2u : 1u), "a file was left behind or lost");
  if (c.flag) Check(fs.files[kFolder + kTempFileName] == kOthers, "a file of the user's changed");
  const std::string& converted = fs.files[kPath];

  const ModelResult model = ModelConvert(file, CurrentLeadBytes());
  Check(literal.dataAfterEndOfText == model.dataAfterEndOfText,
        "the literal reading and the model disagree on data after the end");
  Check(literal.bytes == model.bytes, "the literal reading differs from the model");
  if (model.dataAfterEndOfText) {
    Check(messages.shown == std::vector{ConversionMessage::DataAfterEndOfText},
          "no message for data after the end of the text");
  } else {
    Check(messages.shown.empty(), "a message for a plain conversion");
  }
  Check(converted == model.bytes, "ConvertFile differs from the model");
  return 0;
}
