// The record that ends a write-back journal, the same on every system: what
// binds the journal to one file in one state, and how a later run tells
// which of the states a kill can leave the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lorvex::replace::record {

// Spreads the bits of a word over the whole word: the step of the record's
// hashes, and of the names of temporary files drawn from a key.
constexpr std::uint64_t Mix(std::uint64_t h) noexcept {
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ULL;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dULL;
  return h ^ (h >> 33);
}

// The record's fixed words, then one hash per block of the old text, then
// the footer: the number of words, their check and the magic number. What
// a word holds where a system has no such thing is 0.
enum Word : std::size_t {
  kDevice,  // the volume serial on Windows
  kInode,   // the file index on Windows
  kGeneration,
  kOwner,
  kMode,  // the attributes on Windows
  kOldSize,
  kSeconds,  // the last write time on Windows (100 ns since 1601)
  kNanoseconds,
  kNewSize,
  kOldHash,
  kNewHash,
  kKeepDate,
  kAccessSeconds,
  kAccessNanoseconds,
  kCapLength,
  kCap,
  kBlocks = kCap + 8
};
inline constexpr std::size_t kCapWords = kBlocks - kCap;
inline constexpr std::size_t kFooter = 3;
inline constexpr std::uint64_t kHashBlock = 1024;
inline constexpr std::size_t kChunk = 1 << 20;  // a multiple of kHashBlock

// Reads `size` bytes at `offset`: 0, the system's error, or kShortRead when
// the file ends first.
inline constexpr int kShortRead = -1;
using Reader = std::function<int(char* buffer, std::size_t size, std::uint64_t offset)>;

std::uint64_t HashWords(const std::vector<std::uint64_t>& words) noexcept;

// The hash of each block of the first `size` bytes: 0 or the reader's answer.
int BlockHashes(const Reader& read, std::uint64_t size, std::vector<std::uint64_t>& hashes);

// Fills in the hashes of `words` (kBlocks words, the rest set) from the old
// text `file` and the new text `text`, and answers the footer to write after
// the words; 0 or the reader's answer in `error`.
std::vector<std::uint64_t> Seal(std::vector<std::uint64_t>& words, const Reader& file,
                                const Reader& text, int& error);

// The record at the end of a journal of `size` bytes, checked; its text size
// in `textSize`. False for anything that is no record, with `error` set when
// reading failed.
bool ReadRecord(const Reader& journal, std::uint64_t size, std::vector<std::uint64_t>& words,
                std::uint64_t& textSize, int& error);

// What a journal finds its file holding.
enum class JournalState {
  Old,    // the text the write-back started from
  New,    // the converted text
  Mixed,  // the converted text up to a point, the old text after it
  Other,  // something written since
};
// The state of the file of `size` bytes; `error`: the state could not be
// read (a short read answers `shortError`).
JournalState RecogniseState(const Reader& file, std::uint64_t size, const Reader& journal,
                            const std::vector<std::uint64_t>& words, std::uint64_t textSize,
                            int shortError, int& error);

}  // namespace lorvex::replace::record
