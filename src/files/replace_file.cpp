#include "files/replace_file.h"

#include <algorithm>

namespace lorvex::replace {

Failure TempFileReplacement::Finish() {
  try {
    sink_.Flush();
    sink_.Release();
  } catch (const SystemFailure& e) {
    return AbandonWith(Failure::SystemError(e.Code()));
  }
  return CompleteTemp();
}

Failure TempFileReplacement::Abandon() {
  sink_.Release();
  if (!HasTemp()) {
    AbandonedUnwritten();
    return {};
  }
  return DeleteTemp();
}

void TempFileReplacement::TempSink::Begin(std::uint64_t unchangedPrefix) {
  buffer_.clear();
  if (file_.HasTemp()) {
    file_.EmptyTemp();  // the conversion begins again
  } else {
    file_.CreateTemp();
  }
  prefix_ = unchangedPrefix;
  // A prefix within the first block goes out with the text after it, in one
  // write.
  const char* const bytes =
      unchangedPrefix < kBlock ? file_.PrefixInMemory(unchangedPrefix) : nullptr;
  if (bytes) {
    if (buffer_.capacity() < kBlock) buffer_.reserve(kBlock);
    buffer_.assign(bytes, bytes + unchangedPrefix);
    offset_ = 0;
    return;
  }
  file_.CopyPrefix(unchangedPrefix);
  offset_ = unchangedPrefix;
}

void TempFileReplacement::TempSink::Write(const char* data, std::size_t size) {
  // A block or more goes out as it is, after what waits in the buffer: a
  // copy would only cost time.
  if (size >= kBlock) {
    Flush();
    file_.WriteTemp(data, size, offset_);
    offset_ += size;
    return;
  }
  if (buffer_.capacity() < kBlock) buffer_.reserve(kBlock);
  while (size > 0) {
    const std::size_t step = std::min(size, kBlock - buffer_.size());
    buffer_.insert(buffer_.end(), data, data + step);
    data += step;
    size -= step;
    if (buffer_.size() == kBlock) Flush();
  }
}

void TempFileReplacement::TempSink::Flush() {
  if (buffer_.empty()) return;
  file_.WriteTemp(buffer_.data(), buffer_.size(), offset_);
  offset_ += buffer_.size();
  buffer_.clear();
}

void TempFileReplacement::TempSink::Discard() {
  buffer_.clear();
  offset_ = 0;
  prefix_ = 0;
  if (file_.HasTemp()) file_.EmptyTemp();
}

}  // namespace lorvex::replace
