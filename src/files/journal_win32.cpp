#include "files/journal_win32.h"

#include <aclapi.h>

#include <vector>

#include "files/journal_record.h"

namespace lorvex::replace {
namespace {

using record::JournalState;
using record::Reader;

// Whether the files open as `a` and `b` have one owner.
bool SameOwner(HANDLE a, HANDLE b) {
  PSID owners[2] = {nullptr, nullptr};
  PSECURITY_DESCRIPTOR descriptors[2] = {nullptr, nullptr};
  const HANDLE files[2] = {a, b};
  bool known = true;
  for (int i = 0; i < 2; ++i) {
    known =
        known && GetSecurityInfo(files[i], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owners[i],
                                 nullptr, nullptr, nullptr, &descriptors[i]) == ERROR_SUCCESS;
  }
  const bool same = known && EqualSid(owners[0], owners[1]);
  for (PSECURITY_DESCRIPTOR descriptor : descriptors) LocalFree(descriptor);
  return same;
}

// `h` (synchronous) as the record reads it; its position moves.
Reader ReaderOf(HANDLE h) {
  return [h](char* buffer, std::size_t size, std::uint64_t offset) -> int {
    try {
      Seek(h, offset);
      while (size > 0) {
        const std::size_t got = ReadSome(h, buffer, size);
        if (got == 0) return record::kShortRead;
        buffer += got;
        size -= got;
      }
      return 0;
    } catch (const SystemFailure& e) {
      return e.Code() > 0 ? e.Code() : ERROR_READ_FAULT;
    }
  };
}

std::uint64_t TimeOf(const FILETIME& time) noexcept {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::uint64_t time) noexcept {
  return {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
}

// A journal as found for one file.
struct JournalFile {
  Handle handle;
  std::wstring name;
  std::string path;  // for messages
  std::vector<std::uint64_t> words;
  std::uint64_t textSize = 0;
  bool linked = false;  // it has gained a name: nobody decides for the user
};

// Opens `name` in `folder` as a journal of the file `file`, which `info`
// describes: a plain file with the file's owner and a record that binds it
// to that very file. To `complete` it, the journal is held to the exclusion
// of everyone, so that a live run's is not taken. 0 with no handle when
// there is none; Busy(error) while a live run holds it.
DWORD OpenJournal(const Win32Folder& folder, const std::wstring& name, bool complete, HANDLE file,
                  const BY_HANDLE_FILE_INFORMATION& info, JournalFile& journal) {
  Handle h;
  BY_HANDLE_FILE_INFORMATION journalInfo{};
  Found found = Found::File;
  const DWORD error =
      complete
          ? OpenEntry(folder, name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, h, journalInfo, found)
          : OpenEntry(folder, name, GENERIC_READ, kShareAll, h, journalInfo, found);
  if (Gone(error) || error == ERROR_ACCESS_DENIED) return 0;
  if (error) return error;
  if (found != Found::File) return 0;  // a link by that name is nobody's text
  std::vector<std::uint64_t> words;
  std::uint64_t textSize = 0;
  int readError = 0;
  if (!record::ReadRecord(ReaderOf(h.Get()), SizeOf(journalInfo), words, textSize, readError)) {
    return static_cast<DWORD>(readError);
  }
  if (words[record::kDevice] != info.dwVolumeSerialNumber ||
      words[record::kInode] != FileIdOf(info) || !SameOwner(h.Get(), file)) {
    return 0;
  }
  journal.handle.Reset(h.Release());
  journal.name = name;
  journal.path = folder.Shown(name);
  journal.words = std::move(words);
  journal.textSize = textSize;
  journal.linked = journalInfo.nNumberOfLinks > 1;
  return 0;
}

// Looks for the journal of the file `file` in the folder of `place`: under
// the name the run uses, and for a file with several names, under any
// other name of it there.
DWORD FindJournal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE file,
                  bool complete, JournalFile& journal) {
  const std::wstring own = JournalName(place.name, info);
  DWORD error = OpenJournal(*place.folder, own, complete, file, info, journal);
  if (error || journal.handle.Valid() || info.nNumberOfLinks < 2) return error;
  std::vector<FolderEntry> entries;
  if (place.folder->List(entries)) return 0;  // the journal of the name used is all there is
  for (const FolderEntry& entry : entries) {
    TemporaryName parsed;
    if (entry.kind != EntryKind::File || !ParseTemporaryName(entry.name, parsed) ||
        !parsed.journal || parsed.fileId != FileIdOf(info) || Wide(entry.name) == own) {
      continue;
    }
    error = OpenJournal(*place.folder, Wide(entry.name), complete, file, info, journal);
    if (error || journal.handle.Valid()) return error;
  }
  return 0;
}

// Writes the text of the journal into `target` and removes the journal.
Failure CompleteFrom(JournalFile& journal, HANDLE target) {
  const std::vector<std::uint64_t>& words = journal.words;
  try {
    if (const DWORD error = ReserveSpace(target, words[record::kOldSize], journal.textSize)) {
      throw SystemFailure(static_cast<int>(error));
    }
    Seek(target, 0);
    CopyRange(journal.handle.Get(), target, 0, journal.textSize);
    if (!SetEndOfFile(target)) throw SystemFailure(LastError());
    if (words[record::kKeepDate]) {
      const FILETIME access = FileTimeOf(words[record::kAccessSeconds]);
      const FILETIME write = FileTimeOf(words[record::kSeconds]);
      if (!SetFileTime(target, nullptr, &access, &write)) throw SystemFailure(LastError());
    }
    if (!FlushFileBuffers(target)) throw SystemFailure(LastError());
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());  // the journal stays, for the next run
  }
  // The file is whole and durable: the journal has done its work. Should its
  // removal be lost, the next run finds the file holding the new text.
  if (const DWORD error = DeleteOpened(journal.handle.Get())) {
    return Failure::Leftover(journal.path, static_cast<int>(error));
  }
  return {};
}

// The file has changed since the write-back began: the journal's text is
// kept, alone, under a name that no run takes for its own.
Failure KeepAside(const Win32Folder& folder, JournalFile& journal, const std::string& path) {
  static std::uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  std::wstring stem = journal.name;
  stem.erase(stem.rfind(L".lorvex-wb-"));
  stem += L".lorvex-kept-";
  DWORD error = ERROR_FILE_EXISTS;
  std::wstring kept;
  for (int attempt = 0;
       attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++attempt) {
    unsigned char random[kTemporaryRandom];
    for (unsigned char& byte : random) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<unsigned char>(seed >> 16);
    }
    kept = stem;
    for (const char c : TemporarySuffix(random)) kept += static_cast<wchar_t>(c);
    error = RenameAt(journal.handle.Get(), folder.Get(), kept, false);
  }
  if (error) return Failure::SystemError(static_cast<int>(error));
  try {
    Seek(journal.handle.Get(), journal.textSize);
    if (!SetEndOfFile(journal.handle.Get())) throw SystemFailure(LastError());
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  Failure keptFailure = Failure::Of(Refusal::WriteBackKept);
  keptFailure.keptPath = folder.Shown(kept);
  AddNotice({path, journal.path, true, keptFailure});
  return {};
}

// Finishes the write-back from the journal into the file held as `target`,
// or keeps the journal aside, as the state of the file decides.
Failure Settle(const Win32Folder& folder, JournalFile& journal, HANDLE target,
               const std::string& path) {
  BY_HANDLE_FILE_INFORMATION now{};
  if (!GetFileInformationByHandle(target, &now)) return Failure::SystemError(LastError());
  int error = 0;
  const JournalState state =
      record::RecogniseState(ReaderOf(target), SizeOf(now), ReaderOf(journal.handle.Get()),
                             journal.words, journal.textSize, ERROR_HANDLE_EOF, error);
  Failure failure;
  if (error) {
    failure = Failure::SystemError(error);
  } else if (state == JournalState::Other) {
    failure = KeepAside(folder, journal, path);
  } else {
    failure = CompleteFrom(journal, target);
    AddNotice({path, journal.path, true, failure});
  }
  try {
    Seek(target, 0);
  } catch (const SystemFailure& e) {
    if (!failure) failure = Failure::SystemError(e.Code());
  }
  return failure;
}

Failure LinkedFailure(const JournalFile& journal) {
  Failure linked = Failure::Of(Refusal::JournalLinked);
  linked.keptPath = journal.path;
  return linked;
}

// The entry of `folder` that the journal completes: a plain file with the
// journal's file ID, under the name the journal names first.
bool FindTarget(const Win32Folder& folder, const TemporaryName& parsed,
                const std::vector<FolderEntry>& entries, std::wstring& name) {
  auto matches = [&](const std::string& candidate) {
    Handle file;
    BY_HANDLE_FILE_INFORMATION info{};
    Found found = Found::File;
    return LookAtEntry(folder, Wide(candidate), file, info, found) == 0 && found == Found::File &&
           FileIdOf(info) == parsed.fileId;
  };
  if (!parsed.targetCut && !IsTemporaryName(parsed.target) && matches(parsed.target)) {
    name = Wide(parsed.target);
    return true;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.kind == EntryKind::File && !IsTemporaryName(entry.name) && matches(entry.name)) {
      name = Wide(entry.name);
      return true;
    }
  }
  return false;
}

}  // namespace

std::wstring NameStem(const std::wstring& name) {
  if (name.size() <= kNameStemLength) return name;
  std::size_t cut = kNameStemLength;
  if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;  // half a surrogate pair
  return name.substr(0, cut);
}

std::wstring JournalName(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& info) {
  return L"." + NameStem(name) + L".lorvex-wb-" + std::to_wstring(FileIdOf(info));
}

Failure WriteJournalRecord(HANDLE temp, std::uint64_t newSize, HANDLE file,
                           const BY_HANDLE_FILE_INFORMATION& info, bool keepDate) {
  std::vector<std::uint64_t> words(record::kBlocks, 0);
  words[record::kDevice] = info.dwVolumeSerialNumber;
  words[record::kInode] = FileIdOf(info);
  words[record::kMode] = info.dwFileAttributes;
  words[record::kOldSize] = SizeOf(info);
  words[record::kSeconds] = TimeOf(info.ftLastWriteTime);
  words[record::kNewSize] = newSize;
  words[record::kKeepDate] = keepDate;
  words[record::kAccessSeconds] = TimeOf(info.ftLastAccessTime);
  int error = 0;
  const std::vector<std::uint64_t> footer =
      record::Seal(words, ReaderOf(file), ReaderOf(temp), error);
  if (error) return Failure::SystemError(error == record::kShortRead ? ERROR_HANDLE_EOF : error);
  try {
    Seek(temp, newSize);
    WriteAll(temp, reinterpret_cast<const char*>(words.data()), words.size() * 8);
    WriteAll(temp, reinterpret_cast<const char*>(footer.data()), footer.size() * 8);
    Seek(file, 0);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());
  }
  if (!FlushFileBuffers(temp)) return Failure::SystemError(LastError());
  return {};
}

DWORD ReserveSpace(HANDLE file, std::uint64_t oldSize, std::uint64_t newSize) {
  // Never below the size: an allocation smaller than the file cuts it.
  if (newSize <= oldSize) return 0;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(newSize);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
    return 0;
  }
  const DWORD error = GetLastError();
  const bool unsupported = error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
                           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
  return unsupported ? 0 : error;
}

Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE file,
                bool complete, const std::string& path) {
  JournalFile journal;
  const DWORD error = FindJournal(place, info, file, complete, journal);
  if (Busy(error)) {
    // Still being written back by a live run.
    Failure pending = Failure::Of(Refusal::WriteBackPending);
    pending.keptPath = place.folder->Shown(JournalName(place.name, info));
    return pending;
  }
  if (error) return Failure::SystemError(static_cast<int>(error));
  if (!journal.handle.Valid()) return {};
  if (journal.linked) return LinkedFailure(journal);
  if (!complete) {
    Failure pending = Failure::Of(Refusal::WriteBackPending);
    pending.keptPath = journal.path;
    return pending;
  }
  return Settle(*place.folder, journal, file, path);
}

void CompleteStaleJournal(const Win32Folder& folder, const FolderEntry& entry,
                          const TemporaryName& parsed, const std::vector<FolderEntry>& entries) {
  {
    // Only a journal of a file here is looked at further.
    Handle probe;
    BY_HANDLE_FILE_INFORMATION probeInfo{};
    Found found = Found::File;
    std::vector<std::uint64_t> words;
    std::uint64_t textSize = 0;
    int readError = 0;
    if (OpenEntry(folder, Wide(entry.name), GENERIC_READ, kShareAll, probe, probeInfo, found) ||
        found != Found::File ||
        !record::ReadRecord(ReaderOf(probe.Get()), SizeOf(probeInfo), words, textSize, readError) ||
        words[record::kInode] != parsed.fileId) {
      return;
    }
  }
  std::wstring name;
  // Its file has no name here: the journal stays until a run on the file
  // meets it, and says nothing, as it may be nobody's.
  if (!FindTarget(folder, parsed, entries, name)) return;
  const std::string path = folder.Shown(name);
  const std::string journalPath = folder.Shown(Wide(entry.name));
  Handle target;
  BY_HANDLE_FILE_INFORMATION info{};
  // Held as a run holds the file it writes, waited for as long as allowed.
  const DWORD held = WaitWhileBusy([&] {
    Found kind = Found::File;
    const DWORD opened = OpenEntry(folder, name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, target, info, kind);
    if (!opened && (kind != Found::File || FileIdOf(info) != parsed.fileId)) target.Reset();
    return opened;
  });
  if (Gone(held) || (!held && !target.Valid())) return;
  JournalFile journal;
  const DWORD error =
      held ? held : OpenJournal(folder, Wide(entry.name), true, target.Get(), info, journal);
  if (Busy(error) && !Busy(held)) return;         // a live run's
  if (!error && !journal.handle.Valid()) return;  // nobody's journal
  if (Busy(held)) {
    AddNotice({path, journalPath, true, LockedFailure()});
  } else if (error) {
    AddNotice({path, journalPath, true, Failure::SystemError(static_cast<int>(error))});
  } else if (journal.linked) {
    AddNotice({path, journalPath, true, LinkedFailure(journal)});
  } else if (const Failure failure = Settle(folder, journal, target.Get(), path)) {
    AddNotice({path, journalPath, true, failure});
  }
}

}  // namespace lorvex::replace
