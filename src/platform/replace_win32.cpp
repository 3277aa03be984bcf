// Standard input and output of the filter, binary.
#include <vector>

#include "platform/replace_file.h"
#include "platform/win32_handles.h"

namespace lorvex::replace {
namespace {

using HandleInput = InputFile<Handle, HandleSource>;

class OutputSink final : public ByteSink {
 public:
  void Begin(std::uint64_t) override {}
  void Write(const char* data, std::size_t size) override {
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
  }
  void Discard() override {}
};

}  // namespace

std::unique_ptr<ByteSource> OpenStandardInput(Failure& failure) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr) {
    failure = Failure::SystemError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (GetFileType(in) == FILE_TYPE_DISK) {
    try {
      return std::make_unique<HandleInput>(in, false, Position(in));
    } catch (const SystemFailure&) {
      // not seekable after all: copied aside below
    }
  }
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"lvx", 0, path)) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  const HANDLE spool = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (spool == INVALID_HANDLE_VALUE) {
    failure = Failure::SystemError(LastError());
    std::string shown;
    Narrow(path, shown);
    failure = std::move(failure).With(Remove(path, shown));
    return nullptr;
  }
  auto source = std::make_unique<HandleInput>(spool, true, std::uint64_t{0});
  try {
    std::vector<char> buffer(kBlock);
    while (const std::size_t got = ReadSome(in, buffer.data(), buffer.size())) {
      WriteAll(spool, buffer.data(), got);
    }
    Seek(spool, 0);
  } catch (const SystemFailure& e) {
    failure = Failure::SystemError(e.Code());
    return nullptr;
  }
  return source;
}

std::unique_ptr<ByteSink> StandardOutputSink() { return std::make_unique<OutputSink>(); }

}  // namespace lorvex::replace
