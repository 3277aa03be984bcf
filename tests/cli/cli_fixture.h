// What the command-line tests share: a scratch folder, the program, and a
// look at a file's identity and times.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/program.h"
#include "support/scratch.h"

namespace lorvex::test {

struct FileState {
  std::uint64_t identity = 0;  // inode, or Windows file index
  std::int64_t modified = 0;   // seconds since 1970
  unsigned mode = 0;           // POSIX permission bits
  unsigned owner = 0;
  unsigned group = 0;
  unsigned links = 0;
  std::uint32_t attributes = 0;  // Windows attribute bits
  std::uint64_t created = 0;     // Windows creation time
};

FileState StateOf(const std::string& path);

// The names in the folder that look like this program's temporary files.
std::vector<std::string> TemporaryFiles(const ScratchDir& dir);

// A name that this program could give a temporary file of `name`.
std::string TemporaryNameOf(const std::string& name);

// "lorvex-convert: PATH: TEXT\n"
std::string Message(const std::string& path, const std::string& text);

// The line that ends a conversion of several files: the counts not zero.
std::string Summary(unsigned converted, unsigned unchanged = 0, unsigned leftAlone = 0,
                    unsigned failed = 0);

// What --check says a file holds, after "PATH:LINE: ".
std::string CheckFound(unsigned lf, unsigned cr, bool noFinalBreak = false, bool subAtEnd = false);

// The system's words for these cases, as the program prints them.
struct Words {
  std::string fileNotFound;
  std::string readOnly;
  std::string folder;
  std::string dataAfterEnd;
  std::string binary;
  std::string oddUtf16;        // a UTF-16 byte-order mark and an odd length
  std::string standardOutput;  // the name a failure of standard output is told under
  std::string inputIsOutput;
  std::string outputFull;    // writing to a full device (POSIX)
  std::string outputClosed;  // writing to a closed standard output (POSIX)
  std::string brokenPipe;    // writing to a pipe without a reader (POSIX)
};
const Words& SystemWords();

// Holds a file open as a run that is still alive holds its temporary files
// (on Windows without sharing its deletion, elsewhere with a lock), so that
// no other run takes it for the leftover of an interrupted one.
class HeldAsLive {
 public:
  explicit HeldAsLive(const std::string& path);
  ~HeldAsLive();
  HeldAsLive(const HeldAsLive&) = delete;
  HeldAsLive& operator=(const HeldAsLive&) = delete;

 private:
  std::intptr_t handle_;
};

class CliTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir / name; }
  ScratchDir dir;
};

}  // namespace lorvex::test
