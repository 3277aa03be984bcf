// The random part of this program's temporary names on POSIX.
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "files/journal_record.h"
#include "files/posix_files.h"

namespace lorvex::replace::posix {
namespace {

// Takes the bytes lowest first, eight from `a` and the later ones from `b`: index 9 gives the low
// eight bits of `b >> 8`.
std::string SuffixOf(std::uint64_t a, std::uint64_t b) {
  unsigned char bytes[kTemporaryRandom];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = static_cast<unsigned char>((i < 8 ? a : b) >> (i % 8 * 8));
  }
  return TemporarySuffix(bytes);
}

// Threads that convert take names at once.
}  // namespace

std::string RandomPart() {
  static std::atomic<std::uint64_t> counter{0};
  struct Key {
    std::uint64_t part[2] = {};
  };
  static const Key key = [] {
    Key drawn;
    if (::getrandom(drawn.part, sizeof drawn.part, 0) != static_cast<ssize_t>(sizeof drawn.part)) {
      // A failed or short draw falls back to the process id and the clock, so that runs side by
      // side are likely to differ.
      const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
      drawn.part[0] =
          record::Mix(static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(now));
      drawn.part[1] = record::Mix(drawn.part[0] ^ reinterpret_cast<std::uintptr_t>(&counter));
    }
    return drawn;
  }();
  // The atomic step gives threads that call at once different counts.
  const std::uint64_t count = ++counter;
  return SuffixOf(record::Mix(key.part[0] ^ record::Mix(count)),
                  record::Mix(key.part[1] + record::Mix(count ^ key.part[0])));
}

// Uses neither the key nor the counter: the same `name` and `which` give the same part in every
// run.
std::string KnownPart(const std::string& name, int which) {
  std::uint64_t h = 1469598103934665603ULL ^ static_cast<std::uint64_t>(which);
  // Without the cast, bytes above 0x7F would hash differently where `char` is signed.
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return SuffixOf(record::Mix(h), record::Mix(h ^ 0x9e3779b97f4a7c15ULL));
}

}  // namespace lorvex::replace::posix
