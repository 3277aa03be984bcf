// What replacing a file in place does alike on every system. The converted
// text is gathered in blocks and written to the temporary file after the
// unchanged prefix, which is copied from the file; Finish writes the last
// block before the system completes the temporary file; whatever goes wrong
// removes it, and a temporary file that stays is told. Each system gives the
// calls that differ: make, empty, write and delete the temporary file, copy
// the prefix, and give the temporary file the file's metadata.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/replace.h"

namespace lorvex::replace {

// The size of the blocks the temporary file is written and copied in.
inline constexpr std::size_t kBlock = 256 * 1024;

// A file read through `Source`, from the offset it starts at, and closed by
// its `Owner` at the end when it is the program's own (standard input is
// not).
template <class Owner, class Source>
class InputFile final : public ReadOnlyFile {
 public:
  template <class File, class Offset>
  InputFile(File file, bool owned, Offset start) : source_(file, start) {
    if (owned) owned_.Reset(file);
  }
  std::size_t Read(char* buffer, std::size_t size) override { return source_.Read(buffer, size); }
  void Rewind() override { source_.Rewind(); }

 private:
  Owner owned_;
  Source source_;
};

class TempFileReplacement : public ReplaceableFile {
 public:
  ByteSink& Sink() final { return sink_; }
  Failure Finish() final;
  Failure Abandon() final;

  Failure AbandonWith(Failure failure) { return std::move(failure).With(Abandon()); }
  bool HasTemp() const noexcept { return !temp_path_.empty(); }

 protected:
  TempFileReplacement(std::string target, bool keepDate)
      : target_(std::move(target)), keepDate_(keepDate) {}

  // Creates the temporary file beside the file, exclusively, and sets
  // temp_path_. Throws SystemFailure.
  virtual void CreateTemp() = 0;
  // Empties the temporary file. Throws SystemFailure.
  virtual void EmptyTemp() = 0;
  // Copies the file's first `size` bytes to the empty temporary file.
  virtual void CopyPrefix(std::uint64_t size) = 0;
  // The file's first `size` bytes where they are still in memory, as read;
  // null when they are not.
  virtual const char* PrefixInMemory(std::uint64_t) { return nullptr; }
  // Abandoned before any temporary file was made.
  virtual void AbandonedUnwritten() {}
  // Writes `size` bytes at `offset` of the temporary file, which the prefix
  // or the writes before have filled up to there. Throws SystemFailure.
  virtual void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) = 0;
  // The temporary file holds the whole text: gives it what it must keep of
  // the file. After a failure it is removed.
  virtual Failure CompleteTemp() = 0;
  // Closes and deletes the temporary file, which is there, and forgets it;
  // tells of it when the system keeps it.
  virtual Failure DeleteTemp() = 0;

  // Where the converted text first differs from the file, and its size.
  std::uint64_t Prefix() const noexcept { return sink_.Prefix(); }
  std::uint64_t Size() const noexcept { return sink_.Size(); }

  std::string target_;
  bool keepDate_;
  std::string temp_path_;

 private:
  class TempSink final : public ByteSink {
   public:
    explicit TempSink(TempFileReplacement& file) : file_(file) {}
    void Begin(std::uint64_t unchangedPrefix) override;
    void Write(const char* data, std::size_t size) override;
    void Discard() override;
    void Flush();
    // The buffer goes back to the heap, for the next file to take: a batch
    // of files must not hold a buffer each.
    void Release() noexcept { std::vector<char>().swap(buffer_); }
    std::uint64_t Prefix() const noexcept { return prefix_; }
    std::uint64_t Size() const noexcept { return offset_ + buffer_.size(); }

   private:
    TempFileReplacement& file_;
    std::vector<char> buffer_;
    std::uint64_t offset_ = 0;  // where the buffer goes in the temporary file
    std::uint64_t prefix_ = 0;
  };

  TempSink sink_{*this};
};

}  // namespace lorvex::replace
