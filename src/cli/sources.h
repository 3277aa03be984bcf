// The byte sources of a run beside the files themselves: one that counts
// what the conversion reads and keeps the first bytes, and bytes held in
// memory (what git's index holds).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "cli/file_signature.h"
#include "cli/reporter.h"
#include "conversion/stream_conversion.h"

namespace lorvex::cli {

// Counts what the conversion reads, for the progress line, and keeps the
// first bytes, whose signature names the kind of a binary file. Without a
// reporter (on a thread of its own) the count waits for the file's turn.
class CountingSource final : public ByteSource {
 public:
  CountingSource(ByteSource& inner, Reporter* reporter) : inner_(inner), reporter_(reporter) {}
  CountingSource(ByteSource& inner, Reporter& reporter) : CountingSource(inner, &reporter) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = inner_.Read(buffer, size);
    if (reporter_) {
      reporter_->BytesRead(got);
    } else {
      uncounted_ += got;
    }
    if (!rewound_ && head_.size() < kSignatureBytes) {
      head_.append(buffer, std::min(got, kSignatureBytes - head_.size()));
    }
    return got;
  }
  void Rewind() override {
    inner_.Rewind();
    rewound_ = true;
  }
  const std::string& Head() const noexcept { return head_; }
  std::uint64_t Uncounted() const noexcept { return uncounted_; }

 private:
  ByteSource& inner_;
  Reporter* reporter_;
  std::uint64_t uncounted_ = 0;
  std::string head_;
  bool rewound_ = false;
};

// A byte string as the engine reads a file.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(const std::string& bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, got, buffer);
    at_ += got;
    return got;
  }
  void Rewind() override { at_ = 0; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace lorvex::cli
