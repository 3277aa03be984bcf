#include "files/journal_win32.h"

#include <aclapi.h>

#include <vector>

namespace lorvex::replace {
namespace {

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

// A journal is trusted only as what this program makes: a plain file with
// one name, owned by the owner of the file it completes. Another user cannot
// make one for a file that is not theirs.
bool Trusted(HANDLE journal, const BY_HANDLE_FILE_INFORMATION& info, HANDLE target) {
  return info.nNumberOfLinks == 1 && SameOwner(journal, target);
}

// Opens the journal `name` in `folder` as only a run that completes it
// does: to the exclusion of everyone, so that a live run's is not taken.
DWORD OpenJournal(const Win32Folder& folder, const std::wstring& name, Handle& journal,
                  BY_HANDLE_FILE_INFORMATION& info, Found& found) {
  return OpenEntry(folder, name, GENERIC_READ | DELETE, 0, journal, info, found);
}

// Writes the whole text of `journal` into `target` and removes the journal.
Failure CompleteFrom(HANDLE journal, const BY_HANDLE_FILE_INFORMATION& info, HANDLE target,
                     const std::string& journalPath) {
  try {
    Seek(target, 0);
    CopyRange(journal, target, 0, SizeOf(info));
    if (!SetEndOfFile(target)) throw SystemFailure(LastError());
    if (!FlushFileBuffers(target)) throw SystemFailure(LastError());
    Seek(target, 0);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());  // the journal stays, for the next run
  }
  // The file is whole and durable: the journal has done its work. Should its
  // removal be lost, the next run writes the same text again.
  if (const DWORD error = DeleteOpened(journal)) {
    return Failure::Leftover(journalPath, static_cast<int>(error));
  }
  return {};
}

// The entry of `folder` that the journal completes: named as the journal
// says (a cut name begins so), a plain file with the journal's file ID.
bool FindTarget(const Win32Folder& folder, const TemporaryName& parsed,
                const std::vector<FolderEntry>& entries, std::wstring& name) {
  for (const FolderEntry& entry : entries) {
    // A name cut at a surrogate pair is one character shorter.
    const bool cut = Wide(parsed.target).size() + 1 >= kNameStemLength;
    const bool begins = entry.name.compare(0, parsed.target.size(), parsed.target) == 0;
    if (entry.kind != EntryKind::File || IsTemporaryName(entry.name) ||
        (entry.name != parsed.target && !(cut && begins))) {
      continue;
    }
    Handle file;
    BY_HANDLE_FILE_INFORMATION info{};
    Found found = Found::File;
    if (LookAtEntry(folder, Wide(entry.name), file, info, found) == 0 && found == Found::File &&
        FileIdOf(info) == parsed.fileId) {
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

Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE file,
                bool complete, const std::string& path) {
  const std::wstring name = JournalName(place.name, info);
  Handle journal;
  BY_HANDLE_FILE_INFORMATION journalInfo{};
  Found found = Found::File;
  const DWORD error = complete ? OpenJournal(*place.folder, name, journal, journalInfo, found)
                               : OpenEntry(*place.folder, name, FILE_READ_ATTRIBUTES | READ_CONTROL,
                                           kShareAll, journal, journalInfo, found);
  if (Gone(error)) return {};
  Failure pending = Failure::Of(Refusal::WriteBackPending);
  pending.keptPath = place.folder->Shown(name);
  if (Busy(error)) return pending;  // still being written back by a live run
  if (error) return Failure::SystemError(static_cast<int>(error));
  if (found != Found::File || !Trusted(journal.Get(), journalInfo, file)) return {};
  if (!complete) return pending;
  const Failure done = CompleteFrom(journal.Get(), journalInfo, file, pending.keptPath);
  AddNotice({path, pending.keptPath, true, done});
  return done;
}

void CompleteStaleJournal(const Win32Folder& folder, const FolderEntry& entry,
                          const TemporaryName& parsed, const std::vector<FolderEntry>& entries) {
  const std::wstring journalName = Wide(entry.name);
  const std::string journalPath = folder.Shown(journalName);
  Handle journal;
  BY_HANDLE_FILE_INFORMATION journalInfo{};
  Found found = Found::File;
  const DWORD error = OpenJournal(folder, journalName, journal, journalInfo, found);
  if (Busy(error) || Gone(error)) return;  // a live run's, or gone meanwhile
  if (error) {
    AddNotice({journalPath, journalPath, true, Failure::SystemError(static_cast<int>(error))});
    return;
  }
  if (found != Found::File) return;  // a link by that name is nobody's text
  std::wstring name;
  if (!FindTarget(folder, parsed, entries, name)) {
    // The file it was for is gone: the journal holds the only converted
    // text there is, and stays.
    Failure pending = Failure::Of(Refusal::WriteBackPending);
    pending.keptPath = journalPath;
    AddNotice({journalPath, journalPath, true, pending});
    return;
  }
  const std::string path = folder.Shown(name);
  Handle target;
  // Held as a run holds the file it writes, waited for as long as allowed.
  const DWORD held = WaitWhileBusy([&] {
    BY_HANDLE_FILE_INFORMATION info{};
    Found kind = Found::File;
    const DWORD opened = OpenEntry(folder, name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, target, info, kind);
    if (!opened && (kind != Found::File || FileIdOf(info) != parsed.fileId)) target.Reset();
    return opened;
  });
  if (Busy(held)) {
    AddNotice({path, journalPath, true, LockedFailure()});
    return;
  }
  if (held) {
    AddNotice({path, journalPath, true, Failure::SystemError(static_cast<int>(held))});
    return;
  }
  if (!target.Valid() || !Trusted(journal.Get(), journalInfo, target.Get())) return;
  AddNotice({path, journalPath, true,
             CompleteFrom(journal.Get(), journalInfo, target.Get(), journalPath)});
}

}  // namespace lorvex::replace
