// Reading the repository's rules files: through the folder the walk holds
// open, or by path, never through a link, and only when they are regular
// files of modest size. The ones that are there but cannot be read go on the
// list the caller passes: the files they speak of are left alone, never
// converted under rules half known.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "files/folder.h"
#include "rules/repository_rules.h"

namespace lorvex::cli {

// The rules files that were there but could not be read, in the order met.
using Unreadable = std::vector<std::pair<std::string, replace::Failure>>;

// The text of the regular file `name` in `folder`, read without following a
// link; false when there is none, or none that may be read (added to
// `unreadable` unless it is simply not there). `journalListed`: whether the
// folder's listing may hold a journal of an interrupted write-back of it.
bool ReadRulesFile(replace::Folder& folder, const std::string& name, std::string& text,
                   Unreadable& unreadable, bool journalListed = true);
// The same for a file named by its path.
bool ReadRulesPath(const std::string& path, std::string& text, Unreadable& unreadable);

bool Listed(const std::vector<replace::FolderEntry>& entries, const char* name,
            replace::EntryKind kind);
// Whether a listing holds a journal of an interrupted write-back; true when
// there is no listing to tell.
bool JournalListed(const std::vector<replace::FolderEntry>* entries);

// The rules file `name` of a folder of the walk, "" when it has none: looked
// for in `entries` when the walk listed the folder, else by opening it in
// `folder` (null when the folder could not be opened).
void ReadFolderRules(replace::Folder* folder, const std::vector<replace::FolderEntry>* entries,
                     const char* name, bool journalListed, std::string& text,
                     Unreadable& unreadable);

// The git dir's own rules files, in the common git dir `commonDir`:
// `info/attributes`; and the file core.excludesFile names ("" for none),
// then `info/exclude`.
void ReadInfoAttributes(const std::string& commonDir, rules::GitAttributes& attributes,
                        Unreadable& unreadable);
void ReadExcludes(const std::string& excludesFile, const std::string& commonDir,
                  rules::GitIgnore& ignore, Unreadable& unreadable);

}  // namespace lorvex::cli
