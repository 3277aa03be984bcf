#include "platform/journal_win32.h"

#include <aclapi.h>

#include <vector>

namespace lorvex::replace {
namespace {

// Whether the file open as `h` belongs to this user: a journal that someone
// else could have made is no text to write into a file.
bool OwnedByUs(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    // The user, or the owner it gives new files (Administrators when
    // elevated).
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, kind, nullptr, 0, &size);
      std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
      if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
      const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                         : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
      ours = ours || EqualSid(sid, owner);
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

}  // namespace

std::wstring NameStem(const std::wstring& name) {
  constexpr std::size_t kMost = 200;
  if (name.size() <= kMost) return name;
  std::size_t cut = kMost;
  if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;  // half a surrogate pair
  return name.substr(0, cut);
}

std::wstring JournalName(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& info) {
  return L"." + NameStem(name) + L".lorvex-wb-" + std::to_wstring(FileIdOf(info));
}

Failure Journal(const Place& place, const BY_HANDLE_FILE_INFORMATION& info, HANDLE guard) {
  const std::wstring name = JournalName(place.name, info);
  Handle journal;
  BY_HANDLE_FILE_INFORMATION journalInfo{};
  Found found = Found::File;
  const DWORD access = guard ? GENERIC_READ | DELETE | READ_CONTROL : FILE_READ_ATTRIBUTES;
  const DWORD error =
      OpenEntry(*place.folder, name, access, guard ? 0 : kShareAll, journal, journalInfo, found);
  if (Gone(error)) return {};
  const Failure pending{Refusal::WriteBackPending, 0, place.folder->Shown(name), {}, 0};
  if (!guard || Busy(error)) return pending;  // or still being written back by a live run
  if (error) return Failure::SystemError(static_cast<int>(error));
  // Only a plain file of this user's with no other name is trusted to hold
  // the file's text.
  if (found != Found::File || journalInfo.nNumberOfLinks != 1 || !OwnedByUs(journal.Get())) {
    return pending;
  }
  try {
    Seek(guard, 0);
    CopyRange(journal.Get(), guard, 0, SizeOf(journalInfo));
    if (!SetEndOfFile(guard)) throw SystemFailure(LastError());
    if (!FlushFileBuffers(guard)) throw SystemFailure(LastError());
    Seek(guard, 0);
  } catch (const SystemFailure& e) {
    return Failure::SystemError(e.Code());  // the journal stays, for the next run
  }
  if (const DWORD deleted = DeleteOpened(journal.Get())) {
    return Failure::Leftover(pending.keptPath, static_cast<int>(deleted));
  }
  return Failure{Refusal::None, 0, pending.keptPath, {}, 0};
}

}  // namespace lorvex::replace
