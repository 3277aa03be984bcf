/*
 * Builds the record that closes a journal, reads it back and compares a file against it. Bytes
 * come in through Reader callbacks, so nothing here opens or writes a file. Seal hashes the old
 * and new texts into the words and returns the footer; with both written after the text,
 * ReadRecord finds them again from the journal's end. RecogniseState then relies on words that
 * ReadRecord has accepted, since it slices them at kBlocks without a check of its own.
 */
#include "files/journal_record.h"

#include <algorithm>
#include <cstring>

namespace lorvex::replace::record {
namespace {

constexpr std::uint64_t kMagic = 0x3130425758524c4fULL;  // "OLRXWB01"

std::uint64_t HashBytes(const char* data, std::size_t size, std::uint64_t seed) noexcept {
  std::uint64_t h = Mix(seed ^ size);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = Mix(h ^ word) + 0x9e3779b97f4a7c15ULL;
  }
  std::uint64_t tail = 0;
  // Zero to seven bytes are left; they go into a zeroed word, and their count is mixed in below.
  std::memcpy(&tail, data + i, size - i);
  return Mix(h ^ tail ^ (size - i));
}

}  // namespace

std::uint64_t HashWords(const std::vector<std::uint64_t>& words) noexcept {
  return HashBytes(reinterpret_cast<const char*>(words.data()), words.size() * 8, kMagic);
}

int BlockHashes(const Reader& read, std::uint64_t size, std::vector<std::uint64_t>& hashes) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size)));
  hashes.clear();
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - at));
    if (const int error = read(buffer.data(), part, at)) return error;
    for (std::size_t b = 0; b < part; b += kHashBlock) {
      // The block's offset seeds its hash, so equal blocks at 0 and 1024 hash differently and text
      // that has moved does not pass for the old.
      hashes.push_back(
          HashBytes(buffer.data() + b, std::min<std::size_t>(kHashBlock, part - b), at + b));
    }
    at += part;
  }
  return 0;
}

std::vector<std::uint64_t> Seal(std::vector<std::uint64_t>& words, const Reader& file,
                                const Reader& text, int& error) {
  std::vector<std::uint64_t> hashes;
  if ((error = BlockHashes(file, words[kOldSize], hashes))) return {};
  words[kOldHash] = HashWords(hashes);
  words.insert(words.end(), hashes.begin(), hashes.end());
  if ((error = BlockHashes(text, words[kNewSize], hashes))) return {};
  words[kNewHash] = HashWords(hashes);
  // The check covers the digests and the appended block hashes, so it must be taken after the last
  // change to the words.
  return {words.size(), HashWords(words), kMagic};
}

bool ReadRecord(const Reader& journal, std::uint64_t size, std::vector<std::uint64_t>& words,
                std::uint64_t& textSize, int& error) {
  std::uint64_t footer[kFooter];
  error = 0;
  if (size < sizeof footer) return false;
  if (const int failed =
          journal(reinterpret_cast<char*>(footer), sizeof footer, size - sizeof footer)) {
    // A journal that ends too soon is just no record; other read failures reach the caller.
    if (failed != kShortRead) error = failed;
    return false;
  }
  // Bounding the count by size / 8 before the resize keeps a bogus footer from demanding a huge
  // allocation or overflowing the product with 8.
  if (footer[2] != kMagic || footer[0] < kBlocks || footer[0] > size / 8) return false;
  words.resize(static_cast<std::size_t>(footer[0]));
  // The bound above ignores the footer's own 24 bytes; without this test the subtraction below
  // could wrap.
  if (size < sizeof footer + words.size() * 8) return false;
  const std::uint64_t at = size - sizeof footer - words.size() * 8;
  if (const int failed = journal(reinterpret_cast<char*>(words.data()), words.size() * 8, at)) {
    if (failed != kShortRead) error = failed;
    return false;
  }
  if (HashWords(words) != footer[1]) return false;
  textSize = at;
  // Rounds up: 2500 old bytes give 3523 / 1024 = 3 blocks, an empty old text none.
  const std::uint64_t blocks = (words[kOldSize] + kHashBlock - 1) / kHashBlock;
  return words[kNewSize] == textSize && words.size() == kBlocks + blocks &&
         words[kCapLength] <= kCapWords * 8;
}

JournalState RecogniseState(const Reader& file, std::uint64_t size, const Reader& journal,
                            const std::vector<std::uint64_t>& words, std::uint64_t textSize,
                            int shortError, int& error) {
  // A failed read also answers Other, so callers must look at the error before the state.
  auto fail = [&](int failed) {
    error = failed == kShortRead ? shortError : failed;
    return JournalState::Other;
  };
  error = 0;
  const std::uint64_t oldSize = words[kOldSize];
  std::vector<std::uint64_t> hashes;
  if (const int failed = BlockHashes(file, size, hashes)) return fail(failed);
  const std::vector<std::uint64_t> old(words.begin() + kBlocks, words.end());
  if (size == oldSize && hashes == old && HashWords(hashes) == words[kOldHash]) {
    return JournalState::Old;
  }
  // How far the file holds the converted text.
  std::uint64_t common = 0;
  const std::uint64_t both = std::min(size, textSize);
  std::vector<char> a(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, both)));
  std::vector<char> b(a.size());
  while (common < both) {
    const std::size_t part =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, both - common));
    if (const int failed = file(a.data(), part, common)) return fail(failed);
    if (const int failed = journal(b.data(), part, common)) return fail(failed);
    const auto diff =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(part), b.begin());
    common += static_cast<std::uint64_t>(diff.first - a.begin());
    if (diff.first != a.begin() + static_cast<std::ptrdiff_t>(part)) break;
  }
  if (size == textSize && common == size) return JournalState::New;
  // With 1000 old bytes and 3000 new, a file of 2000 is Mixed only if all 2000 match the new text.
  if (common >= oldSize) {
    // All of the old text written over: the file is a part of the new one.
    return common == size ? JournalState::Mixed : JournalState::Other;
  }
  // The new text up to a point at or before `common`, the old text after
  // it: every block after the one that holds the point must be old.
  if (size != oldSize) return JournalState::Other;
  // With common at 1500, block 1 may hold both texts and match neither hash, so the comparison
  // starts at block 2.
  for (std::size_t i = static_cast<std::size_t>(common / kHashBlock) + 1; i < old.size(); ++i) {
    if (hashes[i] != old[i]) return JournalState::Other;
  }
  return JournalState::Mixed;
}

}  // namespace lorvex::replace::record
