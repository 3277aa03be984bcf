// files/: the replace in place and everything it stands on: temporary
// files, write-back journals, locks, metadata, the folders of a walk and the
// lists of names, Win32 and POSIX side by side. This header is its interface.
//
// How the command line reads files and replaces them in place: the file is
// never missing under its own name, never written when nothing changes, keeps
// its metadata and links, and a temporary file never outlives the program.
// The window program keeps its own delete-then-rename (ConvertFile).
//
// A file is replaced in three steps:
// 1. ReplaceableFile::Open checks that the user may replace it (write
//    permission, no read-only or immutable mark, not someone else's) and
//    takes it for this process.
// 2. The conversion reads Source() and writes Sink(); the sink creates the
//    temporary file ".NAME.lorvex-XXXXXX" beside the file, exclusively and
//    readable by the owner only, at its first Begin.
// 3. Finish() completes the temporary file and gives it the file's metadata;
//    CommitReplacements() makes a whole batch durable at once and then puts
//    each temporary file in place, unless the file changed in the meantime.
//
// A file with several hard links is not replaced by a new one, which would
// split it from its other names: once the complete converted text is durable
// in the temporary file, it is written back into the same file.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/stream_conversion.h"

namespace lorvex::replace {

// Why a file or folder was left as it is.
enum class Refusal {
  None,
  System,               // the system's own error `code`
  Folder,               // a folder where a file was expected
  LinkToFolder,         // never followed
  NotRegular,           // a FIFO, device or socket
  ReadOnly,             // no write permission, or the read-only attribute
  Immutable,            // marked immutable or append-only
  OtherOwner,           // its owner or group could not be kept
  ChangedMeanwhile,     // size, time or identity changed during the conversion
  WriteBackIncomplete,  // the converted text is kept in `keptPath`
  NoMatch,              // a wildcard that matches nothing
  PassedOver,           // inside a folder, no longer a regular file or plain folder: not told
  Locked,               // another process held it longer than the wait allowed
  WriteBackPending,     // an interrupted write-back waits in the journal `keptPath`
  AttributeNotKept,     // the extended attribute `keptPath` could not be copied: `code`
  WriteBackKept,        // the file changed after an interrupted write-back, whose text is kept in
                        // `keptPath`
  JournalLinked,        // the journal `keptPath` of an interrupted write-back has another name
  WriteBackLive,        // another run writes the converted text back from `keptPath` just now
};

struct Failure {
  Refusal what = Refusal::None;
  int code = 0;          // errno on POSIX, GetLastError() on Windows; milliseconds for Locked
  std::string keptPath;  // for WriteBackIncomplete, WriteBackPending, WriteBackKept, JournalLinked
  // A temporary file that the system would not remove, and why. It counts
  // as a failure even when the file itself was converted: whoever runs the
  // program must learn of the file left behind.
  std::string leftover;
  int leftoverCode = 0;
  explicit operator bool() const noexcept { return what != Refusal::None || !leftover.empty(); }
  static Failure Of(Refusal what) { return Failure{what, 0, {}, {}, 0}; }
  static Failure SystemError(int code) { return Failure{Refusal::System, code, {}, {}, 0}; }
  static Failure Leftover(std::string path, int code) {
    return Failure{Refusal::None, 0, {}, std::move(path), code};
  }
  // This failure, with the leftover that `removal` tells of, if any.
  Failure With(const Failure& removal) && {
    if (!removal.leftover.empty()) {
      leftover = removal.leftover;
      leftoverCode = removal.leftoverCode;
    }
    return std::move(*this);
  }
};

// Raised by sources and sinks, which the conversion lets pass.
class SystemFailure : public std::exception {
 public:
  explicit SystemFailure(int code) noexcept : code_(code) {}
  int Code() const noexcept { return code_; }
  const char* what() const noexcept override { return "system call failed"; }

 private:
  int code_;
};

// A failure that says only that the path leads nowhere.
bool IsNotFound(const Failure& failure) noexcept;

// The system's words for an error code: strerror on POSIX, the string
// table's text with its code on Windows.
std::string SystemErrorText(int code);

enum class EntryKind { File, Folder, LinkToFile, LinkToFolder, Other };

// What `path` names; a link in its last part is looked at, not followed,
// also when separators follow it. A hint for where to go: what is opened is
// checked again.
Failure Examine(const std::string& path, EntryKind& kind);

struct FolderEntry {
  std::string name;
  EntryKind kind;
};
std::string JoinPath(const std::string& folder, const std::string& name);

// This program's temporary files: ".NAME.lorvex-XXXXXXXXXXXXXXXX" while a
// file is converted (twelve letters or digits, made from NAME for the first
// names a run tries and at random after them, and four that check them),
// and ".NAME.lorvex-wb-ID", the journal of a write-back into the file NAME
// whose file ID (inode number) is ID. A long NAME is cut. A name of
// that form is only a reason to look: what is ours is decided on the file.
struct TemporaryName {
  std::string target;  // NAME
  bool targetCut = false;
  bool journal = false;
  std::uint64_t fileId = 0;
};
bool ParseTemporaryName(const std::string& name, TemporaryName& parsed);
bool IsTemporaryName(const std::string& name);
std::string TemporaryNameStem(const std::string& name);  // ".NAME.lorvex-"
inline constexpr std::size_t kTemporaryRandom = 12;
// The part after the stem, made from random bytes.
std::string TemporarySuffix(const unsigned char (&random)[kTemporaryRandom]);
bool IsTemporarySuffix(std::string_view suffix);
std::string JournalName(const std::string& name, std::uint64_t fileId);

// What the platform did on its own that the user must learn of: a temporary
// file of an interrupted run removed, or the write-back it was the journal
// of completed; or why that could not be done.
struct Notice {
  std::string path;       // the file concerned
  std::string temporary;  // the temporary file or journal
  bool writeBack = false;
  Failure failure;
};
// The notices since the last call on this thread, in order.
std::vector<Notice> TakeNotices();
void AddNotice(Notice notice);

// How long a file that another process holds is waited for before it is left
// as it is (Refusal::Locked). Ten seconds unless set.
void SetLockTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds LockTimeout();

// On Windows, the files that an operand with * or ? in its last part
// matches, sorted, without temporary files of this program; elsewhere the
// shell has done this and the operand stays.
Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths);

struct FileRef;

// A regular file opened for reading only. A file with a write-back of an
// interrupted run pending answers Refusal::WriteBackPending.
class ReadOnlyFile : public ByteSource {
 public:
  static std::unique_ptr<ReadOnlyFile> Open(const FileRef& file, Failure& failure);
};

// The whole text of a small regular file that is read for what it says (a
// rules file, a git dir's pointer), opened as ReadOnlyFile opens a file but
// with as few calls as that allows: never through a link, never a FIFO or a
// device, never a file with a write-back pending. False with `failure` set
// when it cannot be read (Refusal::PassedOver: it is no such file), and
// false with no failure when it holds more than `limit` bytes.
// `journalListed` false: a listing of the folder, made just before, holds no
// journal of an interrupted write-back, so none is looked for by name.
bool ReadSmallFile(const FileRef& file, std::size_t limit, std::string& text, Failure& failure,
                   bool journalListed = true);

// The same through ReadOnlyFile: where the quicker way does not apply.
bool ReadWholeFile(const FileRef& file, std::size_t limit, std::string& text, Failure& failure);

class ReplaceableFile {
 public:
  virtual ~ReplaceableFile() = default;

  // `wait`: when another process holds the file, wait for it as long as
  // LockTimeout() allows (then Refusal::Locked) instead of answering with
  // `busy` set.
  static std::unique_ptr<ReplaceableFile> Open(const FileRef& file, bool keepDate, bool wait,
                                               bool& busy, Failure& failure);

  virtual ByteSource& Source() = 0;
  virtual ByteSink& Sink() = 0;
  // The file's size when it was opened.
  virtual std::uint64_t SizeAtOpen() const noexcept = 0;
  // Completes the temporary file: data written, metadata set. After a
  // failure the temporary file is gone.
  virtual Failure Finish() = 0;
  // Removes the temporary file, if any; the file stays as it is. Answers
  // with the temporary file's name when the system would not remove it.
  virtual Failure Abandon() = 0;
};

// How many finished files should wait for one CommitReplacements at most.
std::size_t ReplacementBatchLimit();

// Makes the temporary files of finished files durable (one flush per file
// system where the system allows it) and then puts each in its file's place.
// One result per file, in order.
std::vector<Failure> CommitReplacements(const std::vector<ReplaceableFile*>& files);

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and closing the console on
// Windows) remove the temporary files before the process ends.
void RemoveTemporaryFilesOnSignals();

}  // namespace lorvex::replace
