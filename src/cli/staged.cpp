/*
 * Lists the index entries with one git process, keeps the regular files at stage 0, then asks a
 * second, long-lived git process for their contents one by one. Each path's rule is looked up
 * before its content is requested, and the outcome is handed to the run as inspected bytes or as
 * content that git normalizes itself. Both processes' output goes through one buffered reader,
 * which takes lines and exact byte counts from the same stream.
 */
#include "cli/staged.h"

#include <cstring>

#include "files/replace.h"
#include "platform/child_process.h"
#include "texts/cli_texts.h"

namespace lorvex::cli {
namespace {

// Git's own test for text under text=auto: no NUL in the first 8000 bytes.
bool GitSeesText(const std::string& bytes) {
  return std::memchr(bytes.data(), '\0', std::min<std::size_t>(bytes.size(), 8000)) == nullptr;
}

// A child's output read by lines and by counts.
class ChildOutput {
 public:
  explicit ChildOutput(ChildProcess& child) : child_(child) {}

  // False when the output ends before `end` is found; an unterminated tail is not returned as a
  // line.
  bool Line(std::string& line, char end) {
    line.clear();
    for (;;) {
      const std::size_t found = buffer_.find(end, at_);
      if (found != std::string::npos) {
        line.assign(buffer_, at_, found - at_);
        at_ = found + 1;
        return true;
      }
      if (!Fill()) return false;
    }
  }

  bool Bytes(std::size_t count, std::string& bytes) {
    while (buffer_.size() - at_ < count) {
      if (!Fill()) return false;
    }
    bytes.assign(buffer_, at_, count);
    at_ += count;
    return true;
  }

 private:
  // Drops the consumed bytes before reading more, so the buffer holds only what is still unread
  // and `at_` starts again at 0.
  bool Fill() {
    buffer_.erase(0, at_);
    at_ = 0;
    char chunk[65536];
    const std::size_t got = child_.Read(chunk, sizeof chunk);
    if (got == 0) return false;
    buffer_.append(chunk, got);
    return true;
  }

  ChildProcess& child_;
  std::string buffer_;
  std::size_t at_ = 0;
};

struct Staged {
  std::string object;
  std::string path;
};

// Starts git with `args`; tells why not.
bool StartGit(ChildProcess& git, const std::vector<std::string>& args, Reporter& reporter) {
  if (const int error = git.Start(args)) {
    reporter.Fail("git", CliTextWith(CliText::GitNotStarted, {replace::SystemErrorText(error)}));
    return false;
  }
  return true;
}

}  // namespace

void CheckStaged(const std::vector<std::string>& paths, RepositoryRules& rules, Run& run,
                 Reporter& reporter) {
  // Regular files at stage 0; links and submodules hold no text of their own,
  // and a path in the middle of a merge has no content to commit yet.
  std::vector<Staged> staged;
  {
    ChildProcess list;
    std::vector<std::string> args{"git", "ls-files", "--stage", "-z", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    if (!StartGit(list, args, reporter)) return;
    list.CloseInput();
    ChildOutput output(list);
    std::string record;
    while (output.Line(record, '\0')) {
      const std::size_t tab = record.find('\t');
      // A record is "MODE OBJECT STAGE", a tab, then the path. With a 40-digit object the last
      // space is at 47 and the tab at 49, so the object is the 40 characters from 7.
      if (tab == std::string::npos || tab < 10) continue;
      const std::string mode = record.substr(0, 6);
      const std::size_t stageAt = record.rfind(' ', tab);
      if ((mode != "100644" && mode != "100755") ||
          record.substr(stageAt + 1, tab - stageAt - 1) != "0")
        continue;
      staged.push_back({record.substr(7, stageAt - 7), record.substr(tab + 1)});
    }
    // The status is known only after the listing is read; a failed listing is dropped whole, not
    // checked in part.
    if (const int status = list.Wait(); status != 0) {
      reporter.Fail("git",
                    CliTextWith(CliText::GitFailed, {"git ls-files: " + std::to_string(status)}));
      return;
    }
  }
  if (staged.empty()) return;
  ChildProcess cat;
  if (!StartGit(cat, {"git", "cat-file", "--batch"}, reporter)) return;
  ChildOutput output(cat);
  for (const Staged& entry : staged) {
    const std::string folder = replace::FolderPart(entry.path);
    const std::string name = entry.path.substr(folder.size());
    rules.MoveTo(folder);
    const rules::FileRule rule = rules.RuleFor(name);
    if (rule.target == rules::Target::LeaveAlone) {
      // Empty bytes will do: for this target the run tells the file as left alone before it looks
      // at them.
      run.InspectBytes(entry.path, std::string(), rule);
      continue;
    }
    std::string header;
    std::string bytes;
    std::string end;
    // One request, then its whole answer, so that answers stay matched to entries and neither
    // process blocks on a full pipe.
    const bool read = cat.Write(entry.object + "\n") && output.Line(header, '\n');
    const std::size_t space = header.rfind(' ');
    const bool blob = read && header.find(" blob ") != std::string::npos;
    // The header ends in the content's size. The line feed that git adds after the content is
    // taken too, or the next header would read as an empty line.
    if (!blob || !output.Bytes(std::stoull(header.substr(space + 1)), bytes) ||
        !output.Bytes(1, end)) {
      reporter.Fail(entry.path, CliTextWith(CliText::GitFailed, {"git cat-file: " + header}));
      return;
    }
    const rules::GitAttributesResult git = rules.GitAttributesFor(name);
    if (rules::GitNormalizes(git) && (git.text != rules::GitText::Auto || GitSeesText(bytes))) {
      const rules::Origin& origin =
          git.eol != rules::GitEol::Unspecified ? git.eolOrigin : git.textOrigin;
      run.StoredNormalized(entry.path, origin);
      continue;
    }
    run.InspectBytes(entry.path, bytes, rule);
  }
  cat.CloseInput();
  cat.Wait();
}

}  // namespace lorvex::cli
