#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <utility>

#include "conversion/convert_file.h"
#include "conversion/dbcs.h"
#include "conversion/io_error.h"
#include "platform/replace_file.h"
#include "platform/resource_text.h"
#include "resource.h"

namespace lorvex::replace {
namespace {

constexpr PathSeparatorBytes kSeparators{"\\:", "/"};
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

int LastError() noexcept { return static_cast<int>(GetLastError()); }

// Names stay in the ANSI code page everywhere in the program: in messages,
// in the escaping, in the splitting that knows two-byte characters. Only the
// calls into the system take them as UTF-16, for the wide calls alone reach
// a "\\?\" name of any length, and a name that really ends in a dot or a
// space.
std::wstring Wide(const std::string& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), n);
  return wide;
}

// A name from the system in the ANSI code page. False when the code page has
// no character for part of it: `ansi` then shows it as well as it can, but it
// names some other file or none, and must not be used to reach one.
bool Narrow(const wchar_t* wide, std::string& ansi) {
  ansi.clear();
  const int size = static_cast<int>(std::wcslen(wide));
  if (size == 0) return true;
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr,
                                    &usedDefault);
  if (n <= 0) return false;
  ansi.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, ansi.data(), n, nullptr,
                      &usedDefault);
  // A character that the code page only approximates comes back as another.
  return !usedDefault && Wide(ansi) == std::wstring_view(wide, static_cast<std::size_t>(size));
}

// ---------------------------------------------------------------------------
// Temporary files that Ctrl-C, Ctrl-Break or closing the console must
// remove. The console handler runs on a thread of its own.

struct TempRegistry {
  TempRegistry() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::vector<std::string> paths;
};

// Never destroyed: the console handler may run while the program ends.
TempRegistry& Temps() {
  static TempRegistry* registry = new TempRegistry;
  return *registry;
}

class TempLock {
 public:
  TempLock() noexcept { EnterCriticalSection(&Temps().lock); }
  ~TempLock() { LeaveCriticalSection(&Temps().lock); }
  TempLock(const TempLock&) = delete;
  TempLock& operator=(const TempLock&) = delete;
};

// Called with the lock taken.
void ForgetTemp(const std::string& path) {
  auto& paths = Temps().paths;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void RegisterTemp(const std::string& path) {
  TempLock lock;
  Temps().paths.push_back(path);
}

void UnregisterTemp(const std::string& path) {
  TempLock lock;
  ForgetTemp(path);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  // The lock stays taken: the program must not put a file in place now.
  EnterCriticalSection(&Temps().lock);
  // Opened with FILE_SHARE_DELETE, a temporary file goes when the process
  // closes its handle on the way out.
  for (const std::string& path : Temps().paths) DeleteFileW(Wide(path).c_str());
  Temps().paths.clear();
  return FALSE;  // and the default handler ends the process
}

// ---------------------------------------------------------------------------

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const noexcept { return h_; }
  HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  bool Valid() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) noexcept {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// A temporary file that stays must be told: it is ours, beside the user's
// file. One that is gone already leaves nothing behind.
// `shown` is the name for the message.
Failure Remove(const std::wstring& path, const std::string& shown) {
  if (DeleteFileW(path.c_str())) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return {};
  return Failure::Leftover(shown, static_cast<int>(error));
}

Failure RemoveTemp(const std::string& path) { return Remove(Wide(path), path); }

std::size_t ReadSome(HANDLE h, char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(h, buffer, want, &got, nullptr)) {
    // The writer of a pipe has closed it: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    throw SystemFailure(LastError());
  }
  return got;
}

void WriteAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD step = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, step, &written, nullptr)) throw SystemFailure(LastError());
    if (written == 0) throw SystemFailure(ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
}

std::uint64_t Position(HANDLE h) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) throw SystemFailure(LastError());
  return static_cast<std::uint64_t>(at.QuadPart);
}

void Seek(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) throw SystemFailure(LastError());
}

// Copies `size` bytes from `offset` of `from` to the current position of
// `to`, leaving `from` where it was.
void CopyRange(HANDLE from, HANDLE to, std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t resume = Position(from);
  Seek(from, offset);
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
  while (size > 0) {
    const std::size_t got = ReadSome(
        from, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
    if (got == 0) break;
    WriteAll(to, buffer.data(), got);
    size -= got;
  }
  Seek(from, resume);
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) noexcept {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && DirectoryPart(path, kSeparators).size() == path.size();
}

std::string NameOf(const std::string& path) {
  return path.substr(DirectoryPart(path, kSeparators).size());
}

// Wine's ReplaceFileW moves the file aside before the new one takes its
// name, so that a kill in between leaves no file under the name; its
// MoveFileExW over the name is one rename, and the temporary file already
// carries what Wine keeps of the old one (attributes and times).
bool ReplaceMovesTheFileAside() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// The file a link leads to, as a full path: the temporary file goes beside
// it, and ReplaceFileW wants no relative name. False when the code page
// cannot name it.
bool FinalPath(const std::string& path, DWORD attributes, std::string& final) {
  final = path;
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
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
      n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
      if (n < buffer.size()) break;
      buffer.assign(n + 1, L'\0');
    }
  }
  if (n == 0 || n >= buffer.size()) return true;
  buffer.resize(n);
  // "\\?\C:\..." is "C:\..." where it is short enough, as the user would
  // write it.
  if (buffer.rfind(L"\\\\?\\", 0) == 0 && buffer.size() > 6 && buffer[5] == L':' &&
      buffer.size() - 4 < MAX_PATH && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    buffer.erase(0, 4);
  }
  return Narrow(buffer.c_str(), final);
}

Failure OpenForReading(const std::string& path, Handle& handle) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::SystemError(LastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failure::Of(Refusal::Folder);
  handle.Reset(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.Valid()) return Failure::SystemError(LastError());
  if (GetFileType(handle.Get()) != FILE_TYPE_DISK) {
    handle.Reset();
    return Failure::Of(Refusal::NotRegular);
  }
  return {};
}

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE h, std::uint64_t start = 0) : h_(h), start_(start) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = ReadSome(h_, buffer, size);
    position_ += got;
    return got;
  }
  void Rewind() override {
    Seek(h_, start_);
    position_ = 0;
  }
  std::uint64_t BytesRead() const noexcept { return position_; }

 private:
  HANDLE h_;
  std::uint64_t start_;
  std::uint64_t position_ = 0;
};

using HandleInput = InputFile<Handle, HandleSource>;

// ---------------------------------------------------------------------------

class Win32ReplaceableFile final : public TempFileReplacement {
 public:
  Win32ReplaceableFile(std::string target, HANDLE source, const BY_HANDLE_FILE_INFORMATION& start,
                       bool keepDate)
      : TempFileReplacement(std::move(target), keepDate),
        source_handle_(source),
        start_(start),
        source_(source) {}
  ~Win32ReplaceableFile() override { Abandon(); }

  ByteSource& Source() override { return source_; }

  Failure Replace() {
    source_handle_.Reset();  // ReplaceFileW must be able to take the file
    if (const Failure changed = CheckUnchanged()) return AbandonWith(changed);
    if (start_.nNumberOfLinks > 1) return WriteBack();
    TempLock lock;
    const std::wstring target = Wide(target_);
    const std::wstring temp = Wide(temp_path_);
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
    static std::uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = folder + "." + name + ".lorvex-";
      for (int i = 0; i < 6; ++i) {
        seed = seed * 1664525u + 1013904223u;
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
      RegisterTemp(path);
      return;
    }
    throw SystemFailure(ERROR_FILE_EXISTS);
  }

  void EmptyTemp() override {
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
    // The temporary file carries the attributes and creation time itself:
    // not every ReplaceFileW keeps them, and MoveFileExW never does.
    const FILETIME* written = keepDate_ ? &start_.ftLastWriteTime : nullptr;
    if (!SetFileTime(temp_.Get(), &start_.ftCreationTime, nullptr, written)) {
      return AbandonWith(Failure::SystemError(LastError()));
    }
    // Durable before it takes the file's place; Windows has no cheaper way
    // than one flush per file.
    if (!FlushFileBuffers(temp_.Get())) return AbandonWith(Failure::SystemError(LastError()));
    temp_.Reset();
    const DWORD kept = start_.dwFileAttributes & kKeptAttributes;
    if (kept && !SetFileAttributesW(Wide(temp_path_).c_str(), kept)) {
      return AbandonWith(Failure::SystemError(LastError()));
    }
    return {};
  }

  Failure DeleteTemp() override {
    temp_.Reset();
    Failure removal = RemoveTemp(temp_path_);
    UnregisterTemp(temp_path_);
    temp_path_.clear();
    return removal;
  }

 private:
  // The temporary file is in place, or must go.
  Failure Gone(Failure failure) {
    if (failure) failure = std::move(failure).With(RemoveTemp(temp_path_));
    ForgetTemp(temp_path_);
    temp_path_.clear();
    return failure;
  }

  Failure CheckUnchanged() {
    Handle h(CreateFileW(Wide(target_).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION now{};
    if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &now)) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? Failure::Of(Refusal::ChangedMeanwhile)
                                           : Failure::SystemError(static_cast<int>(error));
    }
    const bool same = SameFile(now, start_) && SizeOf(now) == SizeOf(start_) &&
                      SizeOf(start_) == source_.BytesRead() &&
                      CompareFileTime(&now.ftLastWriteTime, &start_.ftLastWriteTime) == 0;
    return same ? Failure{} : Failure::Of(Refusal::ChangedMeanwhile);
  }

  // Several names share the file: the converted text, durable in the
  // temporary file, goes into the file itself.
  Failure WriteBack() {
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
      Seek(out.Get(), prefix);
      CopyRange(in.Get(), out.Get(), prefix, static_cast<std::uint64_t>(size.QuadPart) - prefix);
      if (!SetEndOfFile(out.Get())) throw SystemFailure(LastError());
      if (keepDate_ && !SetFileTime(out.Get(), nullptr, nullptr, &start_.ftLastWriteTime)) {
        throw SystemFailure(LastError());
      }
      if (!FlushFileBuffers(out.Get())) throw SystemFailure(LastError());
    } catch (const SystemFailure& e) {
      Failure failure{Refusal::WriteBackIncomplete, e.Code(), temp_path_, {}, 0};
      ForgetTemp(temp_path_);
      temp_path_.clear();
      return failure;
    }
    in.Reset();
    Failure removal = RemoveTemp(temp_path_);
    ForgetTemp(temp_path_);
    temp_path_.clear();
    return removal;
  }

  Handle source_handle_;
  BY_HANDLE_FILE_INFORMATION start_;
  HandleSource source_;
  Handle temp_;
};

EntryKind KindOf(DWORD attributes) {
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return link ? EntryKind::LinkToFolder : EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return link ? EntryKind::LinkToFile : EntryKind::File;
}

// The entries that `pattern` matches, without "." and "..", sorted by name. A
// file or folder whose name the code page cannot write is Unnameable.
Failure Find(const std::string& pattern, std::vector<FolderEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failure::SystemError(LastError());
  std::string name;
  do {
    const bool named = Narrow(found.cFileName, name);
    if (name == "." || name == "..") continue;
    EntryKind kind = KindOf(found.dwFileAttributes);
    if (!named && (kind == EntryKind::File || kind == EntryKind::Folder)) {
      kind = EntryKind::Unnameable;
    }
    // Anything else unnameable is passed over as its kind is anyway.
    if (named || kind == EntryKind::Unnameable) entries.push_back({name, kind});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return Failure::SystemError(static_cast<int>(error));
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {};
}

}  // namespace

std::string SystemErrorText(int code) {
  const auto unsignedCode = static_cast<std::uint32_t>(code);
  // A code without a text of its own is told as "I/O ｴﾗｰ (N)".
  if (!HasOwnIoErrorText(unsignedCode)) {
    unsigned id = 0;
    if (code == ERROR_SHARING_VIOLATION) id = IDS_CLI_SHARING_VIOLATION;
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) id = IDS_CLI_DISK_FULL;
    const std::string own = id ? LoadResourceText(id) : std::string();
    if (own.empty()) return IoErrorText(unsignedCode);
    return own + " (code " + std::to_string(code) + ")";
  }
  return IoErrorText(unsignedCode) + " (code " + std::to_string(code) + ")";
}

Failure Examine(const std::string& path, EntryKind& kind) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::SystemError(LastError());
  kind = KindOf(attributes);
  return {};
}

Failure ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return Find(JoinPath(folder, "*"), entries);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
  return folder + "\\" + name;
}

// A console program's users expect "*.txt" to be expanded by the program,
// as the shell does not. Only the last part of a path may hold wildcards.
Failure ExpandWildcards(const std::string& operand, std::vector<std::string>& paths,
                        std::vector<std::string>& unnameable) {
  paths.clear();
  unnameable.clear();
  const std::string folder = DirectoryPart(operand, kSeparators);
  if (operand.find_first_of("*?", folder.size()) == std::string::npos) {
    paths.push_back(operand);
    return {};
  }
  std::vector<FolderEntry> matches;
  const Failure failure = Find(operand, matches);
  if (failure.code == ERROR_FILE_NOT_FOUND) return Failure::Of(Refusal::NoMatch);
  if (failure) return failure;
  // A wildcard names no temporary file of a run that is still going on.
  for (const FolderEntry& match : matches) {
    if (match.kind == EntryKind::Unnameable) {
      unnameable.push_back(folder + match.name);
    } else if (!IsTemporaryName(match.name)) {
      paths.push_back(folder + match.name);
    }
  }
  if (paths.empty() && unnameable.empty()) return Failure::Of(Refusal::NoMatch);
  return {};
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, Failure& failure) {
  Handle h;
  failure = OpenForReading(path, h);
  if (failure) return nullptr;
  return std::make_unique<HandleInput>(h.Release(), true, std::uint64_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const std::string& path, bool keepDate, bool,
                                                       bool& busy, Failure& failure) {
  busy = false;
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
  if (!GetFileInformationByHandle(h.Get(), &info)) {
    failure = Failure::SystemError(LastError());
    return nullptr;
  }
  return std::make_unique<Win32ReplaceableFile>(target, h.Release(), info, keepDate);
}

std::size_t ReplacementBatchLimit() { return 1; }

std::vector<Failure> CommitReplacements(const std::vector<ReplaceableFile*>& files) {
  std::vector<Failure> results(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& file = *static_cast<Win32ReplaceableFile*>(files[i]);
    if (file.HasTemp()) results[i] = file.Replace();
  }
  return results;
}

void RemoveTemporaryFilesOnSignals() {
  Temps();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace lorvex::replace
