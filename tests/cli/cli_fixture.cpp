/*
 * Builds both sides of a comparison for the command-line tests: what a file looks like on disk,
 * and the exact bytes the program is expected to print. Tests take a file's state before and after
 * a run and compare fields, or join the message builders' results and match them against the
 * captured error output. Each platform has its own branch, with Shift-JIS texts on Windows and
 * English ones elsewhere, so a change of wording has to be made in both. Trouble reaching a file
 * is recorded as a test failure but does not stop the test, so callers get a result either way.
 */
#include "cli/cli_fixture.h"

#include "files/replace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lorvex::test {

FileState StateOf(const std::string& path) {
  FileState state;
#ifdef _WIN32
  // Access 0 asks for metadata only, and sharing everything keeps this look from getting in the
  // way of other users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened
  // like this.
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) {
    ADD_FAILURE() << "cannot look at " << path;
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  state.identity = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  const std::uint64_t written = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime;
  // A FILETIME counts 100 ns ticks from 1601, so dividing by 10000000 gives seconds, and
  // 11644473600 is the seconds from 1601 to 1970. For example, 116444736000000000 ticks give 0.
  // The creation time below stays in raw ticks and cannot be compared with this value.
  state.modified = static_cast<std::int64_t>(written / 10000000) - 11644473600LL;
  state.created =
      (std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32) | info.ftCreationTime.dwLowDateTime;
  state.links = info.nNumberOfLinks;
  state.attributes = info.dwFileAttributes;
#else
  struct stat st {};
  // stat follows symbolic links, so the state is that of the target, not of the link.
  if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "cannot look at " << path;
  state.identity = st.st_ino;
  state.modified = st.st_mtim.tv_sec;
  // Drops the file type and keeps the permissions with the setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  state.mode = st.st_mode & 07777;
  state.owner = st.st_uid;
  state.group = st.st_gid;
  state.links = static_cast<unsigned>(st.st_nlink);
#endif
  return state;
}

HeldAsLive::HeldAsLive(const std::string& path) {
#ifdef _WIN32
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) ADD_FAILURE() << "cannot hold " << path;
  handle_ = reinterpret_cast<std::intptr_t>(h);
#else
  // With O_CLOEXEC a program started by exec does not inherit the descriptor; an inherited copy
  // would keep the lock alive after the destructor has closed this one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // An flock lock belongs to this open of the file, so a separate open conflicts with it even
  // within one process. LOCK_NB makes a lock already held elsewhere fail at once instead of
  // hanging the test.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot hold " << path;
  handle_ = fd;
#endif
}

HeldAsLive::~HeldAsLive() {
#ifdef _WIN32
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
  // Closing the only descriptor also releases the lock, so the file counts as held just as long as
  // this object lives.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
#endif
}

std::vector<std::string> TemporaryFiles(const ScratchDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.Names()) {
    if (name.find(".lorvex-") != std::string::npos) found.push_back(name);
  }
  return found;
}

std::string TemporaryNameOf(const std::string& name) {
  // The bytes are a running count, not random: the first call starts at 0, the next goes on where
  // that one stopped, and 255 is followed by 0. The counter has no lock, so calls must not overlap
  // between threads.
  static unsigned char next = 0;
  unsigned char random[replace::kTemporaryRandom];
  for (unsigned char& byte : random) byte = next++;
  return replace::TemporaryNameStem(name) + replace::TemporarySuffix(random);
}

std::string Message(const std::string& path, const std::string& text) {
  return "lorvex-convert: " + path + ": " + text + "\n";
}

// Summary(2, 0, 0, 1) gives "lorvex-convert: 2 converted, 1 failed" and a line break on POSIX.
std::string Summary(unsigned converted, unsigned unchanged, unsigned leftAlone, unsigned failed) {
#ifdef _WIN32
  // 変換 N 件、変更なし N 件、対象外 N 件、失敗 N 件, in Shift-JIS
  const char* const words[] = {"\x95\xCF\x8A\xB7 ", "\x95\xCF\x8DX\x82\xC8\x82\xB5 ",
                               "\x91\xCE\x8F\xDB\x8A"
                               "O ",
                               "\x8E\xB8\x94s "};
  // The literal is split because a hex escape takes in every hex digit that follows, and A is one.
  const char* const separator =
      "\x81"
      "A";
#else
  const char* const words[] = {" converted", " unchanged", " left alone", " failed"};
  const char* const separator = ", ";
#endif
  // Same order as the words above, which are picked by the same index.
  const unsigned counts[] = {converted, unchanged, leftAlone, failed};
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (counts[i] == 0) continue;
    // Tests the text rather than the index, because leading counts may have been skipped as zero.
    if (!text.empty()) text += separator;
#ifdef _WIN32
    text += words[i] + std::to_string(counts[i]) + " \x8C\x8F";
#else
    text += std::to_string(counts[i]) + words[i];
#endif
  }
  return "lorvex-convert: " + text + "\n";
}

// The parts come in a fixed order, and no line break is added: CheckFound(2, 0, true) gives "2
// lone LF, no line break at the end" on POSIX. With nothing to tell the result is empty.
std::string CheckFound(unsigned lf, unsigned cr, bool noFinalBreak, bool subAtEnd) {
  std::vector<std::string> parts;
#ifdef _WIN32
  // 単独の LF %1 個 / 単独の CR %1 個 / 末尾に改行がありません /
  // 末尾に EOF 文字 (0x1A) があります, in Shift-JIS, between them 、
  const std::string separator = "\x81\x41";
  if (lf) parts.push_back("\x92P\x93\xC6\x82\xCC LF " + std::to_string(lf) + " \x8C\xC2");
  if (cr) parts.push_back("\x92P\x93\xC6\x82\xCC CR " + std::to_string(cr) + " \x8C\xC2");
  if (noFinalBreak) {
    parts.push_back(
        "\x96\x96\x94\xF6\x82\xC9\x89\xFC\x8Ds\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
  }
  if (subAtEnd) {
    parts.push_back(
        "\x96\x96\x94\xF6\x82\xC9 EOF \x95\xB6\x8E\x9A (0x1A) "
        "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7");
  }
#else
  const std::string separator = ", ";
  if (lf) parts.push_back(std::to_string(lf) + " lone LF");
  if (cr) parts.push_back(std::to_string(cr) + " lone CR");
  if (noFinalBreak) parts.push_back("no line break at the end");
  if (subAtEnd) parts.push_back("EOF character (0x1A) at the end");
#endif
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

const Words& SystemWords() {
#ifdef _WIN32
  // The string table's texts in Shift-JIS, with the Windows codes.
  static const Words words{
      // ファイルが見つかりません
      "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
      " (code 2)",
      // 書き込みが許可されていないため、変更しませんでした
      "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8B\x96\x89\xC2\x82\xB3\x82\xEA\x82\xC4\x82"
      "\xA2\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x95\xCF\x8DX\x82\xB5\x82\xDC\x82\xB9"
      "\x82\xF1\x82\xC5\x82\xB5\x82\xBD",
      // フォルダです (-r で中のファイルを変換します)
      "\x83t\x83H\x83\x8B\x83_\x82\xC5\x82\xB7 (-r \x82\xC5\x92\x86\x82\xCC\x83t\x83@\x83"
      "\x43\x83\x8B\x82\xF0\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7)",
      // EOF文字(0x1A)の後にデータがあるため、変換しませんでした
      "EOF\x95\xB6\x8E\x9A(0x1A)\x82\xCC\x8C\xE3\x82\xC9\x83\x66\x81[\x83^\x82\xAA\x82\xA0"
      "\x82\xE9\x82\xBD\x82\xDF\x81\x41\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82"
      "\xC5\x82\xB5\x82\xBD",
      // バイナリファイルのため、変換しませんでした (--force で変換します)
      "\x83o\x83\x43\x83i\x83\x8A\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x82\xBD\x82\xDF\x81\x41"
      "\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD (--force "
      "\x82\xC5\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7)",
      // UTF-16 のバイト順マークで始まりますがバイト数が奇数のため、変換しませんでした
      // (--force でコードページのテキストとして変換します)
      "UTF-16 \x82\xCC\x83o\x83\x43\x83g\x8F\x87\x83}\x81[\x83N\x82\xC5\x8En\x82\xDC\x82\xE8"
      "\x82\xDC\x82\xB7\x82\xAA\x83o\x83\x43\x83g\x90\x94\x82\xAA\x8A\xEF\x90\x94\x82\xCC\x82"
      "\xBD\x82\xDF\x81\x41\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5"
      "\x82\xBD (--force \x82\xC5\x83R\x81[\x83h\x83y\x81[\x83W\x82\xCC\x83\x65\x83L\x83X\x83g"
      "\x82\xC6\x82\xB5\x82\xC4\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7)",
      // 標準出力
      "\x95W\x8F\x80\x8Fo\x97\xCD",
      // 入力ファイルと出力ファイルが同じです
      "\x93\xFC\x97\xCD\x83t\x83@\x83\x43\x83\x8B\x82\xC6\x8Fo\x97\xCD\x83t\x83@\x83\x43\x83"
      "\x8B\x82\xAA\x93\xAF\x82\xB6\x82\xC5\x82\xB7",
      // The Windows codes' texts are looked for by their codes.
      "",
      "",
      "",
  };
#else
  // Filled by position, so the order must follow the fields of Words; as all are strings, a
  // swapped pair would still compile. The first and the last three are the system's English texts
  // for ENOENT, ENOSPC, EBADF and EPIPE.
  static const Words words{
      "No such file or directory",
      "not writable; left as it is",
      "is a folder (use -r to convert the files in it)",
      "data follows the EOF character (0x1A); the file was not converted",
      "binary file; not converted (use --force to convert it)",
      "begins with a UTF-16 byte-order mark but has an odd number of bytes; not converted (use "
      "--force to convert it as code-page text)",
      "standard output",
      "input file is output file",
      "No space left on device",
      "Bad file descriptor",
      "Broken pipe",
  };
#endif
  // The object is static, so the reference stays valid after the call and tests can pick a field
  // from it through a member pointer.
  return words;
}

}  // namespace lorvex::test
