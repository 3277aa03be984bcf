// lorvex-convert -j N against -j 1: a few files made from the input, each
// run in a scratch folder of its own, must end with the same files, the same
// standard output and error and the same exit status, whatever order the
// threads finish the files in. One file may be repeated into a large one so
// that the files after it are done first.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_case.h"

// Turns one input into a set of small files and a command line, runs the converter on them twice
// and stops at the first difference. The entry point fills a Run from three steering bytes and the
// remaining text. RunIn lays that Run out under a root of its own, spawns the program and gathers
// what it left into a Result. Both calls get the same Run, so only the root and the -j value
// differ. The Results are then compared field by field, and Differs aborts on a mismatch.
extern char** environ;

namespace lorvex::fuzz {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
  // The raw value from waitpid, not the exit code: an exit code of 1 shows as 256, and death by a
  // signal counts as a difference too.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::string>> files;  // every name below, sorted
};

struct Run {
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> files;  // relative name, bytes
  std::vector<std::string> operands;
};

Result RunIn(const fs::path& root, const Run& run, const std::string& jobs) {
  // The roots keep their names for the whole process, so files left from the previous input would
  // otherwise turn up in the listing below.
  fs::remove_all(root);
  fs::create_directories(root / "tree");
  for (const auto& [name, bytes] : run.files) {
    fs::create_directories((root / "tree" / name).parent_path());
    std::ofstream(root / "tree" / name, std::ios::binary) << bytes;
  }
  std::vector<std::string> args = {LORVEX_CONVERT_PATH, "-j", jobs};
  args.insert(args.end(), run.options.begin(), run.options.end());
  args.insert(args.end(), run.operands.begin(), run.operands.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete here and stay untouched until
  // the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The captured output lies beside tree, not in it, so the listing of tree never picks it up.
  const std::string out = (root / "out").string();
  const std::string err = (root / "err").string();
  const std::string tree = (root / "tree").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child works inside tree and gets relative names, so its messages need not mention the
  // root, which differs between the two runs.
  posix_spawn_file_actions_addchdir_np(&actions, tree.c_str());
  pid_t pid = 0;
  Result result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::abort();
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A wait interrupted by a signal returns -1 and is tried again; the output is read only once the
  // child has ended.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  result.status = status;
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  for (const auto& entry : fs::recursive_directory_iterator(root / "tree")) {
    const std::string name = fs::relative(entry.path(), root / "tree").string();
    result.files.emplace_back(name, entry.is_regular_file() ? ReadAll(entry.path()) : "/");
  }
  // Directory iteration has no fixed order, so unsorted lists could differ for equal trees.
  std::sort(result.files.begin(), result.files.end());
  return result;
}

void Differs(const char* what, const std::string& one, const std::string& many) {
  std::fprintf(stderr, "-j 1 and -j N differ in %s:\n--- -j 1:\n%s\n--- -j N:\n%s\n", what,
               one.c_str(), many.c_str());
  std::abort();
}

// Fixed once per process; the process id keeps fuzzers running side by side apart.
fs::path Scratch() {
  static const fs::path base = [] {
    const char* shm = "/dev/shm";
    const fs::path where = fs::exists(shm) ? fs::path(shm) : fs::temp_directory_path();
    return where / ("lorvex-jobs-fuzz-" + std::to_string(::getpid()));
  }();
  return base;
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvex::fuzz;
  Input input(data, size);
  const std::uint8_t shape = input.Byte();
  const std::uint8_t big = input.Byte();
  const std::uint8_t threads = input.Byte();
  const std::string_view text = input.Rest();

  Run run;
  // Shape 0x52, for example, gives three files, --list-changed and -r.
  const std::size_t count = (shape & 7) + 1;
  const bool recursive = shape & 0x40;
  if (shape & 0x08) run.options.push_back("-v");
  if (shape & 0x10) run.options.push_back("--list-changed");
  if (shape & 0x20) run.options.push_back("--to=lf");
  if (shape & 0x80) run.options.push_back("--keep-lone-cr");
  if (recursive) {
    run.options.push_back("-r");
    run.operands.push_back(".");
  }
  // The text cut into `count` files; with -r every other one in a folder.
  // One of them, repeated, becomes large (at most 256 KiB).
  const std::size_t piece = text.size() / count + 1;
  for (std::size_t i = 0; i < count; ++i) {
    // The min keeps substr in range: 4 bytes for 4 files make piece 2, and the file at index 3
    // would start at 6. The cuts are then 2, 2, 0 and 0 bytes.
    std::string bytes(text.substr(std::min(text.size(), i * piece), piece));
    // The index may be past the last file, and then none grows.
    if (i == static_cast<std::size_t>(big & 7) && (big & 0x80) && !bytes.empty()) {
      // 100 bytes are repeated 2621 times; 10 bytes stop at the cap of 4096 copies, 40960 bytes. A
      // piece above 256 KiB stays single.
      const std::size_t times = std::max<std::size_t>(1, (256u << 10) / bytes.size());
      std::string large;
      large.reserve(bytes.size() * std::min<std::size_t>(times, 4096));
      for (std::size_t t = 0; t < std::min<std::size_t>(times, 4096); ++t) large += bytes;
      bytes = std::move(large);
    }
    const std::string name = (recursive && i % 2 ? "d/f" : "f") + std::to_string(i);
    run.files.emplace_back(name, std::move(bytes));
    if (!recursive) run.operands.push_back(name);
  }
  // A name that is not there, among the others.
  if (!recursive && (big & 0x40)) run.operands.insert(run.operands.begin() + 1, "missing");

  const Result one = RunIn(Scratch() / "one", run, "1");
  // Two to four jobs.
  const Result many = RunIn(Scratch() / "many", run, std::to_string(2 + threads % 3));
  if (one.status != many.status) {
    Differs("exit status", std::to_string(one.status), std::to_string(many.status));
  }
  if (one.err != many.err) Differs("standard error", one.err, many.err);
  if (one.out != many.out) Differs("standard output", one.out, many.out);
  // The report gives only names and sizes, so two equal lists mean that the contents differ.
  if (one.files != many.files) {
    std::string a, b;
    for (const auto& [name, bytes] : one.files)
      a += name + " " + std::to_string(bytes.size()) + "\n";
    for (const auto& [name, bytes] : many.files)
      b += name + " " + std::to_string(bytes.size()) + "\n";
    Differs("files", a, b);
  }
  // Reached only when both runs agree; after a difference the scratch folder stays.
  std::filesystem::remove_all(Scratch());
  return 0;
}
