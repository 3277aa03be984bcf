/*
 * Replaces a file through a temporary file beside it. ReplaceableFile::Open resolves the path,
 * checks that the file can be written and records its identity, size and dates. The protected
 * overrides then create, fill and complete the temporary file, and CommitReplacements lets Replace
 * put it in place, or copy it back when the file has several names. CompleteTemp has to come
 * before Replace, because it flushes and closes the temporary file. Trouble while writing is
 * thrown as SystemFailure; the other steps return a Failure.
 */
#include <algorithm>

#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "platform/console_events_win32.h"
#include "platform/metadata_win32.h"
#include "platform/replace_file.h"
#include "platform/win32_handles.h"

namespace lorvex::replace {
namespace {

Failure RemoveTemp(const std::string& path) { return Remove(Wide(path), path); }

// The file a link leads to, as a full path: the temporary file goes beside
// it, and ReplaceFileW wants no relative name. False when the code page
// cannot name it.
bool FinalPath(const std::string& path, DWORD attributes, std::string& final) {
  // Set first, so that each early return of true leaves the path as it was given.
  final = path;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Access 0 is enough to ask for the name, and without FILE_FLAG_OPEN_REPARSE_POINT the open
    // follows the link to its target.
    Handle h(CreateFileW(Wide(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
    if (!h.Valid()) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      n = GetFinalPathNameByHandleW(h.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED);
      if (n < buffer.size()) break;
      buffer.assign(n + 1, L'\0');
    }
  } else if (path.rfind("\\\\?\\", 0) == 0) {
    return true;  // full already, and to be taken as it is
  } else {
    const std::wstring wide = Wide(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // On success the result is the length without the terminator; when the buffer is too small
      // it is the size needed with it. A path of 300 units first gives 301, the buffer grows to
      // 302, and the second call returns 300.
      n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
      if (n < buffer.size()) break;
      buffer.assign(n + 1, L'\0');
    }
  }
  // 0 means the call failed; a length that still does not fit means the path grew between the two
  // attempts.
  if (n == 0 || n >= buffer.size()) return true;
  buffer.resize(n);
  // "\\?\C:\..." is "C:\..." where it is short enough, as the user would
  // write it.
  if (buffer.rfind(L"\\\\?\\", 0) == 0 && buffer.size() > 6 && buffer[5] == L':' &&
      buffer.size() - 4 < MAX_PATH && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Index 5 is the colon only in the drive form. In "\\?\UNC\server" it is 'N', so a network
    // path keeps its prefix, without which it would be wrong.
    buffer.erase(0, 4);
  }
  return Narrow(buffer.c_str(), final);
}

Failure OpenForReading(const std::string& path, Handle& handle) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::SystemError(LastError());
  // Tested before the open, because CreateFileW would refuse a folder with a mere access denied.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failure::Of(Refusal::Folder);
  // Write sharing is left out: the open fails while someone has the file open for writing, and
  // nobody can start writing as long as this handle lives. Renaming and deleting stay possible.
  handle.Reset(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.Valid()) return Failure::SystemError(LastError());
  // A device can be opened by name as well, so the type is asked of the open handle.
  if (GetFileType(handle.Get()) != FILE_TYPE_DISK) {
    handle.Reset();
    return Failure::Of(Refusal::NotRegular);
  }
  return {};
}

using HandleInput = InputFile<Handle, HandleSource>;

class Win32ReplaceableFile final : public TempFileReplacement {
 public:
  Win32ReplaceableFile(std::string target, HANDLE source, const BY_HANDLE_FILE_INFORMATION& start,
                       bool keepDate)
      : TempFileReplacement(std::move(target), keepDate),
        source_handle_(source),
        start_(start),
        source_(source) {}
  // Called while the overrides of this class still exist; from the base destructor a virtual call
  // would no longer reach them.
  ~Win32ReplaceableFile() override { Abandon(); }

  ByteSource& Source() override { return source_; }

  Failure Replace() {
    // The handle also denies writing, so WriteBack could not open the file while it is held.
    source_handle_.Reset();  // ReplaceFileW must be able to take the file
    // Comes after the release, since from that moment on others can write to the file again.
    if (const Failure changed = CheckUnchanged()) return AbandonWith(changed);
    // A swap would give the new text to this one name only and leave the other hard links with the
    // old text.
    if (start_.nNumberOfLinks > 1) return WriteBack();
    // Held until the return, over the swap and the ForgetTemp in Gone. ForgetTemp is called here
    // only while such a lock is alive; DeleteTemp takes none and uses UnregisterTemp.
    TempLock lock;
    const std::wstring target = Wide(target_);
    const std::wstring temp = Wide(temp_path_);
    // A plain move leaves the temporary file's own security and streams on the result, whereas
    // ReplaceFileW carries over those of the replaced file. So the move serves as the fallback, or
    // as the first choice when ReplaceMovesTheFileAside says so.
    const auto moveOver = [&] {
      return MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    };
    if (ReplaceMovesTheFileAside()) {
      if (!moveOver()) return Gone(Failure::SystemError(LastError()));
    } else if (!ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr)) {
      const DWORD error = GetLastError();
      // Where the file system cannot replace (or the replacement could not
      // take the name), a plain move over the file does.
      const bool movable = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                           error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                           error == ERROR_INVALID_PARAMETER;
      if (!movable) return Gone(Failure::SystemError(static_cast<int>(error)));
      // After ERROR_UNABLE_TO_MOVE_REPLACEMENT with no backup name, the target may already be gone
      // while the text still sits under its temporary name, so this move is what brings the file
      // back.
      if (!moveOver()) return Gone(Failure::SystemError(LastError()));
    }
    return Gone({});
  }

 protected:
  void CreateTemp() override {
    std::string name = NameOf(target_);
    // Within the 255 bytes of one name, cut between characters.
    if (name.size() > 200) {
      std::size_t cut = 200;
      if (ByteKindAt(name, cut) == ByteKind::Lead) --cut;
      name.resize(cut);
    }
    const std::string folder = DirectoryPart(target_, kSeparators);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Kept across calls, so that successive files go on in one sequence; the process id makes
    // programs started in the same tick differ.
    static std::uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    // CREATE_NEW decides whether a name is free, with no gap between test and creation. Only a
    // taken name leads to another attempt; other errors are thrown at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = folder + "." + name + ".lorvex-";
      for (int i = 0; i < 6; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper bits are used because the low bits of such a generator repeat after a short
        // period. The -1 leaves out the string's terminator.
        path += kLetters[(seed >> 16) % (sizeof kLetters - 1)];
      }
      // Delete sharing lets a console event remove it while it is open.
      const HANDLE h =
          CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        throw SystemFailure(static_cast<int>(error));
      }
      temp_.Reset(h);
      temp_path_ = path;
      // Registered only once the file has been created here, so that a file of somebody else with
      // a colliding name never gets on the list.
      RegisterTemp(path);
      return;
    }
    throw SystemFailure(ERROR_FILE_EXISTS);
  }

  void EmptyTemp() override {
    // SetEndOfFile cuts at the current position, so the seek has to come first.
    Seek(temp_.Get(), 0);
    if (!SetEndOfFile(temp_.Get())) throw SystemFailure(LastError());
  }

  // The temporary file is empty and its position at the start.
  void CopyPrefix(std::uint64_t size) override {
    CopyRange(source_handle_.Get(), temp_.Get(), 0, size);
  }

  void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) override {
    Seek(temp_.Get(), offset);
    WriteAll(temp_.Get(), data, size);
  }

  Failure CompleteTemp() override {
    // The times are set after the last write, which would otherwise change them again, and before
    // the flush, so that they reach the disk with the data.
    if (const Failure failure = GiveTimes(temp_.Get(), start_, keepDate_)) {
      return AbandonWith(failure);
    }
    // Durable before it takes the file's place; Windows has no cheaper way
    // than one flush per file.
    if (!FlushFileBuffers(temp_.Get())) return AbandonWith(Failure::SystemError(LastError()));
    // This handle shares nothing but deletion, so WriteBack could not open the file for reading
    // while it stays open.
    temp_.Reset();
    if (const Failure failure = GiveAttributes(temp_path_, start_)) return AbandonWith(failure);
    return {};
  }

  Failure DeleteTemp() override {
    // Closed first, since a file deleted while open can keep its name until the last handle is
    // gone.
    temp_.Reset();
    Failure removal = RemoveTemp(temp_path_);
    UnregisterTemp(temp_path_);
    temp_path_.clear();
    return removal;
  }

 private:
  // The temporary file is in place, or must go.
  Failure Gone(Failure failure) {
    // After a success the temporary name no longer exists, so only its registration is dropped.
    // After a failure the file is removed, and a failed removal is joined to the first failure.
    if (failure) failure = std::move(failure).With(RemoveTemp(temp_path_));
    ForgetTemp(temp_path_);
    temp_path_.clear();
    return failure;
  }

  Failure CheckUnchanged() {
    // Asking for no access and sharing everything keeps this check from failing merely because
    // another program has the file open.
    Handle h(CreateFileW(Wide(target_).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION now{};
    if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &now)) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? Failure::Of(Refusal::ChangedMeanwhile)
                                           : Failure::SystemError(static_cast<int>(error));
    }
    // The size must also equal the bytes read: a file of 5000 bytes of which only 4096 were read
    // is refused, as its replacement would lack the rest.
    const bool same = SameFile(now, start_) && SizeOf(now) == SizeOf(start_) &&
                      SizeOf(start_) == source_.BytesRead() &&
                      CompareFileTime(&now.ftLastWriteTime, &start_.ftLastWriteTime) == 0;
    return same ? Failure{} : Failure::Of(Refusal::ChangedMeanwhile);
  }

  // Several names share the file: the converted text, durable in the
  // temporary file, goes into the file itself.
  Failure WriteBack() {
    // Both files are opened before anything is written, so a failure up to here still leaves the
    // target untouched and the temporary file can simply go.
    Handle out(CreateFileW(Wide(target_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr));
    if (!out.Valid()) return AbandonWith(Failure::SystemError(LastError()));
    Handle in(CreateFileW(Wide(temp_path_).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) return AbandonWith(Failure::SystemError(LastError()));
    TempLock lock;
    try {
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(in.Get(), &size)) throw SystemFailure(LastError());
      const std::uint64_t prefix = Prefix();
      // The first `prefix` bytes of the target stay as they are. With a prefix of 1000 and a
      // temporary file of 5000 bytes, 4000 bytes are copied from offset 1000.
      Seek(out.Get(), prefix);
      CopyRange(in.Get(), out.Get(), prefix, static_cast<std::uint64_t>(size.QuadPart) - prefix);
      // Cuts off the rest of the old text when the new one is shorter.
      if (!SetEndOfFile(out.Get())) throw SystemFailure(LastError());
      if (keepDate_ && !SetFileTime(out.Get(), nullptr, nullptr, &start_.ftLastWriteTime)) {
        throw SystemFailure(LastError());
      }
      if (!FlushFileBuffers(out.Get())) throw SystemFailure(LastError());
    } catch (const SystemFailure& e) {
      // The target may now be half written, so the temporary file with the whole text is kept: its
      // path goes into the failure, and it is forgotten without being removed.
      Failure failure{Refusal::WriteBackIncomplete, e.Code(), temp_path_, {}, 0};
      ForgetTemp(temp_path_);
      temp_path_.clear();
      return failure;
    }
    in.Reset();
    // The target is already complete here; a failure returned from this point only tells of the
    // temporary file left behind.
    Failure removal = RemoveTemp(temp_path_);
    ForgetTemp(temp_path_);
    temp_path_.clear();
    return removal;
  }

  // Owns the handle that `source_` reads through, so the source must not be read after Replace has
  // reset it.
  Handle source_handle_;
  // The state of the file at opening: the measure for CheckUnchanged, and the origin of the link
  // count, times and attributes.
  BY_HANDLE_FILE_INFORMATION start_;
  HandleSource source_;
  Handle temp_;
};
}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, Failure& failure) {
  Handle h;
  failure = OpenForReading(path, h);
  if (failure) return nullptr;
  return std::make_unique<HandleInput>(h.Release(), true, std::uint64_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const std::string& path, bool keepDate, bool,
                                                       bool& busy, Failure& failure) {
  // Stays false on Windows: a sharing violation comes back as an ordinary SystemError.
  busy = false;
  // For a link these are the attributes of the link itself; OpenForReading repeats the folder test
  // on the target.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    failure = Failure::Of(Refusal::Folder);
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    failure = Failure::Of(Refusal::ReadOnly);
    return nullptr;
  }
  std::string target;
  if (!FinalPath(path, attributes, target)) {
    failure = Failure::Of(Refusal::NameNotInCodePage);
    return nullptr;
  }
  // May the user write it? The file's ACL answers when it is opened so.
  {
    // Nothing is written through this handle. It has to be closed at the end of the block, because
    // OpenForReading does not share writing and would fail while it is open.
    Handle probe(CreateFileW(Wide(target).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
    if (!probe.Valid()) {
      const DWORD error = GetLastError();
      failure = error == ERROR_ACCESS_DENIED ? Failure::Of(Refusal::ReadOnly)
                                             : Failure::SystemError(static_cast<int>(error));
      return nullptr;
    }
  }
  Handle h;
  if ((failure = OpenForReading(target, h))) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  // Taken while `h` keeps writers out, so it describes the very content that will be read.
  if (!GetFileInformationByHandle(h.Get(), &info)) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  return std::make_unique<Win32ReplaceableFile>(target, h.Release(), info, keepDate);
}

// CompleteTemp flushes each file on its own, so collecting several would save nothing.
std::size_t ReplacementBatchLimit() { return 1; }

std::vector<Failure> CommitReplacements(const std::vector<ReplaceableFile*>& files) {
  std::vector<Failure> results(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The cast relies on the files coming from ReplaceableFile::Open above, which creates no other
    // type. A file without a temporary file keeps an empty Failure at its index.
    auto& file = *static_cast<Win32ReplaceableFile*>(files[i]);
    if (file.HasTemp()) results[i] = file.Replace();
  }
  return results;
}

}  // namespace lorvex::replace
