// The engine's output builder, apart from the passes that drive it. Not
// part of the engine's interface: the pass (pass.h) alone includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "conversion/stream_conversion.h"

namespace lorvex {

// Room after a block's bytes and after the output, for copies of 16 bytes
// that run past the end of what they copy.
constexpr std::size_t kSlack = 64;

// Copies `n` bytes, in one copy of 16 when they are few: the bytes after
// them, in room that is there, are written over later.
inline char* CopyRun(char* out, const char* from, std::size_t n) noexcept {
  if (n <= 64) {
    for (std::size_t k = 0; k < n || k == 0; k += 16) std::memcpy(out + k, from + k, 16);
  } else {
    std::memcpy(out, from, n);
  }
  return out + n;
}

// Builds the output in input coordinates: everything up to a change is the
// input itself, so nothing is produced until the first change, and from then
// on runs of the input are copied between the bytes that are inserted.
class Emitter {
 public:
  Emitter(ByteSink* sink, bool defer, std::size_t blockSize) : sink_(sink) {
    Reserve(blockSize);
    if (sink_ && !defer) {
      sink_->Begin(0);
      begun_ = true;
    }
  }

  // Room for the output of a block of `blockSize` bytes: at most two bytes
  // for each byte read, and a line end carried over. Only between blocks.
  void Reserve(std::size_t blockSize) {
    if (sink_ && blockSize > capacity_) {
      out_.reset(new char[2 * blockSize + 8 + kSlack]);
      capacity_ = blockSize;
    }
  }

  void StartBlock(const char* data, std::uint64_t base) noexcept {
    data_ = data;
    base_ = base;
    if (begun_) emitted_ = base;
  }

  // Inserts bytes before the input byte at absolute position `at`, which
  // lies in the current block (or at its end).
  void Insert(std::uint64_t at, const char* bytes, std::size_t n) { Replace(at, 0, bytes, n); }

  // Replaces the `n` input bytes at `at` by the `m` bytes at `bytes` (none
  // to remove them). `at` lies in the current block, or just before it for a
  // CR held back at the end of the block before.
  void Replace(std::uint64_t at, std::size_t n, const char* bytes, std::size_t m) {
    changed_ = true;
    if (!sink_) return;
    BeginAt(at);
    CopyUpTo(at);
    Put(bytes, m, at + n);
  }

  // `byte` before each input byte at `at + k` for each bit k of `mask`
  // (not 0), all in the current block.
  void InsertBeforeEach(std::uint64_t at, std::uint64_t mask, char byte) {
    EachBit<true>(at, mask, byte);
  }

  // Drops the input byte at `at + k` for each bit k of `mask` (not 0), all
  // in the current block.
  void RemoveEach(std::uint64_t at, std::uint64_t mask) { EachBit<false>(at, mask, 0); }

  // Puts back, as they are, input bytes held back at the end of the block
  // before (starting a block drops what the block before did not output).
  void Restore(std::uint64_t at, const char* bytes, std::size_t n) {
    if (!sink_ || !begun_) return;  // not begun: the sink takes them with the prefix
    Put(bytes, n, at + n);
  }

  // The input up to `upTo` in the current block is output as it is.
  void EndBlock(std::uint64_t upTo) {
    if (!sink_ || !begun_) return;
    CopyUpTo(upTo);
    if (used_ > 0) sink_->Write(out_.get(), used_);
    used_ = 0;
  }

  // The input from `from` to the end is dropped (end marks after the text).
  void Drop(std::uint64_t from) {
    changed_ = true;
    if (sink_) BeginAt(from);
  }

  void Discard() {
    if (sink_ && begun_) sink_->Discard();
    begun_ = false;
  }

  bool Changed() const noexcept { return changed_; }

 private:
  // The output starts at the first change; what comes before it is the
  // input's own, which the sink already has.
  void BeginAt(std::uint64_t at) {
    if (begun_) return;
    sink_->Begin(at);
    begun_ = true;
    emitted_ = at;
  }

  // The input up to each byte at `at + k`, for each bit k of `mask`; then
  // `byte` before that byte (`kInsert`), or that byte dropped.
  template <bool kInsert>
  void EachBit(std::uint64_t at, std::uint64_t mask, char byte) {
    changed_ = true;
    if (!sink_) return;
    BeginAt(at + static_cast<unsigned>(__builtin_ctzll(mask)));
    char* out = out_.get() + used_;
    std::uint64_t from = emitted_;
    do {
      const std::uint64_t to = at + static_cast<unsigned>(__builtin_ctzll(mask));
      out = CopyRun(out, data_ + (from - base_), static_cast<std::size_t>(to - from));
      if constexpr (kInsert) {
        *out++ = byte;
        from = to;
      } else {
        from = to + 1;
      }
      mask &= mask - 1;
    } while (mask != 0);
    used_ = static_cast<std::size_t>(out - out_.get());
    emitted_ = from;
  }

  // Outputs the `n` bytes at `bytes` in place of the input before `upTo`;
  // an insertion gives the point reached already, and skips nothing.
  void Put(const char* bytes, std::size_t n, std::uint64_t upTo) noexcept {
    if (n > 0) std::memcpy(out_.get() + used_, bytes, n);
    used_ += n;
    if (emitted_ < upTo) emitted_ = upTo;
  }

  void CopyUpTo(std::uint64_t upTo) noexcept {
    if (upTo <= emitted_) return;
    const std::size_t n = static_cast<std::size_t>(upTo - emitted_);
    std::memcpy(out_.get() + used_, data_ + (emitted_ - base_), n);
    used_ += n;
    emitted_ = upTo;
  }

  ByteSink* sink_;
  std::unique_ptr<char[]> out_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  const char* data_ = nullptr;
  std::uint64_t base_ = 0;
  std::uint64_t emitted_ = 0;
  bool begun_ = false;
  bool changed_ = false;
};

}  // namespace lorvex
