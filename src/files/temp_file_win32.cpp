// The life of a file replaced in place on Windows: opened in the folder the
// walk holds, read, its converted text written to a temporary file beside
// it, and that file put in its place, or, for a file with several names,
// written back into it through a journal (journal_win32.h). Who else may
// have the file meanwhile: file_access_win32.h.
//
// The temporary file is held without sharing its deletion while this run is
// alive: one that can be opened for deletion is stale (folder_win32.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "files/console_events_win32.h"
#include "files/file_access_win32.h"
#include "files/journal_win32.h"
#include "files/metadata_win32.h"
#include "files/replace_file.h"

namespace lorvex::replace {
namespace {

using HandleInput = InputFile<Handle, HandleSource>;

class Win32ReplaceableFile final : public TempFileReplacement {
 public:
  // One of `reading` and `guard` is open: the guard, when it could be taken
  // at once, is read too.
  Win32ReplaceableFile(std::string shown, Place place, HANDLE reading, HANDLE guard,
                       const BY_HANDLE_FILE_INFORMATION& start, bool keepDate)
      : TempFileReplacement(std::move(shown), keepDate),
        place_(std::move(place)),
        reading_(reading),
        guard_(guard),
        start_(start),
        source_(guard_.Valid() ? guard : reading) {}
  ~Win32ReplaceableFile() override { Abandon(); }

  ByteSource& Source() override { return source_; }
  std::uint64_t SizeAtOpen() const noexcept override {
    return std::uint64_t{start_.nFileSizeHigh} << 32 | start_.nFileSizeLow;
  }

  Failure Replace() {
    if (const Failure changed = CheckUnchanged()) {
      // Another run of this program has put the same text in place already.
      if (changed.what == Refusal::ChangedMeanwhile && GuardHoldsTheText()) return Abandon();
      return AbandonWith(changed);
    }
    if (start_.nNumberOfLinks > 1) return WriteBack();
    TempLock lock;
    ForgetTemp(temp_.Get());
    if (ReplaceMovesTheFileAside()) {
      // Wine replaces no file that is open, the guard's included: a reader
      // elsewhere, another run of this program among them, is waited for.
      guard_.Reset();
      bool held = false;
      const DWORD error = WaitWhileBusy([&] {
        const DWORD renamed = RenameAt(temp_.Get(), place_.folder->Get(), place_.name, true);
        held = renamed == ERROR_ACCESS_DENIED && HeldElsewhere();
        return held ? ERROR_SHARING_VIOLATION : renamed;
      });
      if (held) return Done(LockedFailure());
      return Done(error ? Failure::SystemError(static_cast<int>(error)) : Failure{});
    }
    // ReplaceFileW opens both files itself, by their paths.
    temp_.Reset();
    guard_.Reset();
    std::wstring folder;
    if (const DWORD error = FinalPathOf(place_.folder->Get(), folder)) {
      return Done(Failure::SystemError(static_cast<int>(error)));
    }
    const std::wstring target = JoinWide(folder, place_.name);
    const std::wstring temp = JoinWide(folder, temp_name_);
    if (!ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr)) {
      const DWORD error = GetLastError();
      // Where the file system cannot replace (or the replacement could not
      // take the name), a plain move over the file does.
      const bool movable = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                           error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                           error == ERROR_INVALID_PARAMETER;
      if (!movable) return Done(Failure::SystemError(static_cast<int>(error)));
      if (!MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Done(Failure::SystemError(LastError()));
      }
    }
    return Done({});
  }

 protected:
  void CreateTemp() override {
    static std::uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    const std::wstring stem = L"." + NameStem(place_.name) + L".lorvex-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      unsigned char random[kTemporaryRandom];
      for (unsigned char& byte : random) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 16);
      }
      std::wstring name = stem;
      for (const char c : TemporarySuffix(random)) name += static_cast<wchar_t>(c);
      // Not shared at all: while this run lives, nobody takes it for stale.
      Handle temp;
      const DWORD error =
          OpenAt(place_.folder->Get(), name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, temp);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error) throw SystemFailure(static_cast<int>(error));
      RegisterTemp(temp.Get());
      temp_.Reset(temp.Release());
      temp_name_ = name;
      temp_path_ = place_.folder->Shown(name);
      return;
    }
    throw SystemFailure(ERROR_FILE_EXISTS);
  }

  void EmptyTemp() override {
    Seek(temp_.Get(), 0);
    if (!SetEndOfFile(temp_.Get())) throw SystemFailure(LastError());
  }

  // The temporary file is empty and its position at the start.
  void CopyPrefix(std::uint64_t size) override { CopyRange(Reading(), temp_.Get(), 0, size); }

  void WriteTemp(const char* data, std::size_t size, std::uint64_t offset) override {
    Seek(temp_.Get(), offset);
    WriteAll(temp_.Get(), data, size);
  }

  Failure CompleteTemp() override {
    if (Failure failure = GiveTimes(temp_.Get(), start_, keepDate_)) {
      return AbandonWith(std::move(failure));
    }
    if (Failure failure = GiveAttributes(temp_.Get(), start_)) {
      return AbandonWith(std::move(failure));
    }
    // Durable before it takes the file's place; Windows has no cheaper way
    // than one flush per file.
    if (!FlushFileBuffers(temp_.Get())) return AbandonWith(Failure::SystemError(LastError()));
    if (!guard_.Valid()) {
      // Whatever has the name by then: Replace tells whether it is still
      // the file read, or already holds the text.
      if (Failure failure = WaitForGuard(place_, nullptr, guard_)) {
        return AbandonWith(std::move(failure));
      }
    }
    reading_.Reset();  // Wine replaces no file that is open
    return {};
  }

  Failure DeleteTemp() override {
    UnregisterTemp(temp_.Get());
    return Done({}, true);
  }

 private:
  HANDLE Reading() const noexcept { return reading_.Valid() ? reading_.Get() : guard_.Get(); }

  // The temporary file, no longer registered, has taken the file's place,
  // or must go (`remove`, and on any failure); it is forgotten either way.
  Failure Done(Failure failure, bool remove = false) {
    if (remove || failure) {
      DWORD error = 0;
      if (temp_.Valid()) {
        error = DeleteOpened(temp_.Get());
      } else {
        Handle temp;
        error = OpenAt(place_.folder->Get(), temp_name_, DELETE, kShareAll, FILE_OPEN,
                       FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, temp);
        if (!error) error = DeleteOpened(temp.Get());
        if (Gone(error)) error = 0;
      }
      if (error) {
        failure = std::move(failure).With(Failure::Leftover(temp_path_, static_cast<int>(error)));
      }
    }
    temp_.Reset();
    temp_name_.clear();
    temp_path_.clear();
    return failure;
  }

  Failure CheckUnchanged() {
    BY_HANDLE_FILE_INFORMATION now{};
    if (!GetFileInformationByHandle(guard_.Get(), &now)) return Failure::SystemError(LastError());
    const bool same = SameFile(now, start_) && SizeOf(now) == SizeOf(start_) &&
                      SizeOf(start_) == source_.BytesRead() &&
                      CompareFileTime(&now.ftLastWriteTime, &start_.ftLastWriteTime) == 0;
    if (!same) return Failure::Of(Refusal::ChangedMeanwhile);
    // Still under its name: the guard lets it be renamed.
    Handle there;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    const Failure failure = OpenAtPlace(place_, GENERIC_READ, kShareAll, there, info, error);
    if (Gone(error)) return Failure::Of(Refusal::ChangedMeanwhile);
    if (failure.what == Refusal::System) return failure;
    if (failure || !SameFile(info, start_)) return Failure::Of(Refusal::ChangedMeanwhile);
    return {};
  }

  // Whether another process has the file under the name open: what keeps
  // Wine from renaming over it. It may not be opened to the exclusion of all.
  bool HeldElsewhere() {
    Handle probe;
    return OpenAt(place_.folder->Get(), place_.name, GENERIC_READ, 0, FILE_OPEN,
                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                  probe) == ERROR_SHARING_VIOLATION;
  }

  // Whether the file under the name, held by the guard, holds exactly the
  // converted text already.
  bool GuardHoldsTheText() {
    BY_HANDLE_FILE_INFORMATION guarded{};
    LARGE_INTEGER tempSize{};
    if (!guard_.Valid() || !GetFileInformationByHandle(guard_.Get(), &guarded) ||
        !GetFileSizeEx(temp_.Get(), &tempSize) ||
        SizeOf(guarded) != static_cast<std::uint64_t>(tempSize.QuadPart)) {
      return false;
    }
    Handle there;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = 0;
    if (OpenAtPlace(place_, GENERIC_READ, kShareAll, there, info, error) ||
        !SameFile(info, guarded)) {
      return false;
    }
    try {
      Seek(guard_.Get(), 0);
      Seek(temp_.Get(), 0);
      std::vector<char> a(kBlock), b(kBlock);
      for (;;) {
        const std::size_t got = ReadSome(guard_.Get(), a.data(), a.size());
        if (got == 0) return ReadSome(temp_.Get(), b.data(), 1) == 0;
        std::size_t have = 0;
        while (have < got) {
          const std::size_t more = ReadSome(temp_.Get(), b.data() + have, got - have);
          if (more == 0) return false;
          have += more;
        }
        if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(got), b.begin())) {
          return false;
        }
      }
    } catch (const SystemFailure&) {
      return false;
    }
  }

  // Several names share the file: the converted text goes into the file
  // itself. The temporary file, durable, first becomes the journal, so that
  // a run killed halfway leaves the whole text where the next run finds it.
  Failure WriteBack() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(temp_.Get(), &size)) return AbandonWith(Failure::SystemError(LastError()));
    const auto newSize = static_cast<std::uint64_t>(size.QuadPart);
    if (Failure failure =
            WriteJournalRecord(temp_.Get(), newSize, guard_.Get(), start_, keepDate_)) {
      return AbandonWith(std::move(failure));
    }
    // The file stays as it is when the space for its new text cannot be had.
    if (const DWORD error = ReserveSpace(guard_.Get(), SizeOf(start_), newSize)) {
      return AbandonWith(Failure::SystemError(static_cast<int>(error)));
    }
    TempLock lock;
    ForgetTemp(temp_.Get());
    const std::wstring journal = JournalName(place_.name, start_);
    if (const DWORD error = RenameAt(temp_.Get(), place_.folder->Get(), journal, true)) {
      return Done(Failure::SystemError(static_cast<int>(error)));
    }
    // From here on it holds the only complete text until the write-back is
    // done, and nothing removes it before.
    temp_name_ = journal;
    temp_path_ = place_.folder->Shown(journal);
    try {
      const std::uint64_t prefix = Prefix();
      Seek(guard_.Get(), prefix);
      CopyRange(temp_.Get(), guard_.Get(), prefix, newSize - prefix);
      if (!SetEndOfFile(guard_.Get())) throw SystemFailure(LastError());
      if (keepDate_ && !SetFileTime(guard_.Get(), nullptr, nullptr, &start_.ftLastWriteTime)) {
        throw SystemFailure(LastError());
      }
      if (!FlushFileBuffers(guard_.Get())) throw SystemFailure(LastError());
    } catch (const SystemFailure& e) {
      Failure failure{Refusal::WriteBackIncomplete, e.Code(), temp_path_, {}, 0};
      temp_.Reset();
      temp_name_.clear();
      temp_path_.clear();
      return failure;
    }
    Failure removal;
    if (const DWORD error = DeleteOpened(temp_.Get())) {
      removal = Failure::Leftover(temp_path_, static_cast<int>(error));
    }
    temp_.Reset();
    temp_name_.clear();
    temp_path_.clear();
    return removal;
  }

  Place place_;
  Handle reading_;  // while the guard is not taken
  Handle guard_;
  BY_HANDLE_FILE_INFORMATION start_;
  HandleSource source_;
  Handle temp_;
  std::wstring temp_name_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const FileRef& file, Failure& failure) {
  Place place;
  if ((failure = Reach(file, place))) return nullptr;
  Handle h;
  BY_HANDLE_FILE_INFORMATION info{};
  if ((failure = OpenForReading(place, h, info, nullptr))) return nullptr;
  if ((failure = Journal(place, info, h.Get(), false, file.path))) return nullptr;
  return std::make_unique<HandleInput>(h.Release(), true, std::uint64_t{0});
}

std::unique_ptr<ReplaceableFile> ReplaceableFile::Open(const FileRef& file, bool keepDate,
                                                       bool wait, bool& busy, Failure& failure) {
  busy = false;
  Place place;
  if ((failure = Reach(file, place))) return nullptr;
  Handle reading;
  BY_HANDLE_FILE_INFORMATION info{};
  if ((failure = OpenForReading(place, reading, info, wait ? nullptr : &busy)) || busy) {
    return nullptr;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    failure = Failure::Of(Refusal::ReadOnly);
    return nullptr;
  }
  Handle guard;
  DWORD error = 0;
  if ((failure = TakeGuard(place, &info, guard, error))) return nullptr;
  if (!guard.Valid() && Journal(place, info, reading.Get(), false, file.path)) {
    // An interrupted write-back is completed before anything else, and for
    // that the file must be held.
    if (!wait) {
      busy = true;
      return nullptr;
    }
    if ((failure = WaitForGuard(place, &info, guard))) return nullptr;
  }
  if (guard.Valid()) {
    if ((failure = Journal(place, info, guard.Get(), true, file.path))) return nullptr;
    // Completed, it may have changed the file.
    if (!GetFileInformationByHandle(guard.Get(), &info)) {
      failure = Failure::SystemError(LastError());
      return nullptr;
    }
  }
  if (guard.Valid()) reading.Reset();
  return std::make_unique<Win32ReplaceableFile>(file.path, std::move(place), reading.Release(),
                                                guard.Release(), info, keepDate);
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

}  // namespace lorvex::replace
