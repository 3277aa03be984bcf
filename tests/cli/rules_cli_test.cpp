// lorvex-convert in a checkout obeys the repository: .gitattributes and
// .editorconfig give each file its target or leave it alone, what git ignores
// is not walked, git dirs are never entered, and --check --staged judges what
// git's index holds.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lorvex::test {
namespace {

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A path as the program prints it below ".", with '/' between parts.
std::string Plain(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

class RulesTest : public CliTest {
 protected:
  // `files`: path and bytes; folders are made on the way.
  void Tree(const std::map<std::string, std::string>& files) {
    for (const auto& [file, bytes] : files) {
      for (std::size_t at = 0; (at = file.find('/', at)) != std::string::npos; ++at) {
        std::filesystem::create_directories(std::filesystem::u8path(P(file.substr(0, at))));
      }
      if (file.back() == '/') continue;
      WriteBytes(P(file), bytes);
    }
  }

  // Runs in the scratch folder with a home of its own, so that no git
  // configuration of the machine's user counts.
  ProgramResult Run(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    ProgramRun run;
    run.workingFolder = dir.Path();
    run.args = std::move(args);
    run.environment = {"HOME=" + Home(), "XDG_CONFIG_HOME=" + Home() + ".config",
                       "GIT_CONFIG_NOSYSTEM=1"};
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    return RunProgram(run);
  }

  // The files --check -r . lists, by their paths below the scratch folder.
  std::vector<std::string> Checked(std::vector<std::string> options) {
    std::vector<std::string> args = {"--check", "-r"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(".");
    const ProgramResult result = Run(args);
    EXPECT_NE(result.exitCode, 2) << result.err;
    std::vector<std::string> lines;
    for (const std::string& line : SortedLines(result.out)) {
      lines.push_back(Plain(line.substr(0, line.find(':'))));
    }
    return lines;
  }

  std::string Home() {
    if (home_.empty()) {
      home_ = P("home") + Separator();
      std::filesystem::create_directories(std::filesystem::u8path(P("home")));
    }
    return home_;
  }

 private:
  std::string home_;
};

// Every rule that gives a target or leaves a file alone, with a fixture per
// kind of rule. ".git" only marks the work tree's top.
const std::map<std::string, std::string> kRulesTree = {
    {".git/", ""},
    {".editorconfig",
     "root = true\n"
     "[*.sh]\n"
     "end_of_line = lf\n"
     "[*.cr]\n"
     "end_of_line = cr\n"
     "[{force,keep}.sh]\n"
     "end_of_line = lf\n"},
    {".gitattributes",
     "*.bin binary\n"
     "*.dat -text\n"
     "*.win eol=crlf\n"
     "*.unix eol=lf\n"
     "force.sh eol=crlf\n"
     "*.txt text=auto\n"
     "*.set text\n"
     "unset.* -text\n"
     "unset.win !text\n"},
    {"a.sh", "x\r\ny\n"},
    {"force.sh", "x\n"},
    {"b.bin", "a\nb\n"},
    {"c.dat", "a\nb\n"},
    {"d.win", "a\n"},
    {"e.unix", "a\r\nb\rc\n"},
    {"f.txt", "a\r\nb\n"},
    {"g.cr", "a\nb\n"},
    {"h.set", "a\n"},
    {"plain", "a\r\nb\n"},
    {"unset.win", "a\n"},
    {"sub/.gitattributes", "kept.sh -text\n"},
    {"sub/i.sh", "a\r\n"},
    {"sub/kept.sh", "a\r\n"},
    {"sub/j.dat", "a\n"},
};

TEST_F(RulesTest, EachFileGetsTheTargetItsRulesGive) {
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> after;
  };
  const Case cases[] = {
      {{},
       {{"a.sh", "x\ny\n"},        // .editorconfig: end_of_line = lf
        {"force.sh", "x\r\n"},     // .gitattributes wins over .editorconfig
        {"b.bin", "a\nb\n"},       // binary: left alone
        {"c.dat", "a\nb\n"},       // -text
        {"d.win", "a\r\n"},        // eol=crlf
        {"e.unix", "a\nb\nc\n"},   // eol=lf: CR LF and a lone CR become LF
        {"f.txt", "a\r\nb\r\n"},   // text=auto: the default target
        {"g.cr", "a\nb\n"},        // end_of_line = cr: left alone
        {"h.set", "a\r\n"},        // text: the default target
        {"plain", "a\r\nb\r\n"},   // no rule
        {"unset.win", "a\r\n"},    // !text unspecifies; eol=crlf holds
        {"sub/i.sh", "a\n"},       // the folder above's .editorconfig
        {"sub/kept.sh", "a\r\n"},  // the folder's own .gitattributes
        {"sub/j.dat", "a\n"}}},    // the top's .gitattributes below it
      {{"--to", "lf"},
       {{"a.sh", "x\ny\n"},
        {"force.sh", "x\r\n"},
        {"b.bin", "a\nb\n"},
        {"d.win", "a\r\n"},
        {"f.txt", "a\nb\n"},
        {"plain", "a\nb\n"},
        {"h.set", "a\n"}}},
      // Neither file counts: every text file gets --to.
      {{"--no-rules"},
       {{"a.sh", "x\r\ny\r\n"},
        {"force.sh", "x\r\n"},
        {"b.bin", "a\r\nb\r\n"},
        {"c.dat", "a\r\nb\r\n"},
        {"e.unix", "a\r\nb\r\nc\r\n"},
        {"g.cr", "a\r\nb\r\n"},
        {"sub/kept.sh", "a\r\n"}}},
      {{"--no-rules", "--to", "lf"}, {{"a.sh", "x\ny\n"}, {"b.bin", "a\nb\n"}, {"d.win", "a\n"}}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& option : c.options) shown += option + " ";
    SCOPED_TRACE(shown);
    std::filesystem::remove_all(std::filesystem::u8path(dir.Path()));
    MakeDir(dir.Path());
    Tree(kRulesTree);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-r", "."});
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const auto& [file, bytes] : c.after) EXPECT_EQ(ReadBytes(P(file)), bytes) << file;
    // Once converted, the tree passes its own check.
    args.insert(args.begin(), "--check");
    EXPECT_EQ(Run(args).exitCode, 0) << Run(args).out;
  }
}

TEST_F(RulesTest, NamedFilesFollowTheSameRules) {
  Tree(kRulesTree);
  const ProgramResult result =
      Run({"a.sh", "b.bin", "sub" + std::string(1, Separator()) + "i.sh", "sub/kept.sh"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("a.sh")), "x\ny\n");
  EXPECT_EQ(ReadBytes(P("b.bin")), "a\nb\n");
  EXPECT_EQ(ReadBytes(P("sub/i.sh")), "a\n");
  EXPECT_EQ(ReadBytes(P("sub/kept.sh")), "a\r\n");
  // From a list, as git ls-files -z writes it.
  WriteBytes(P("names"), std::string("e.unix\0c.dat\0", 13));
  EXPECT_EQ(Run({"--files0-from", "names"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(P("e.unix")), "a\nb\nc\n");
  EXPECT_EQ(ReadBytes(P("c.dat")), "a\nb\n");
}

TEST_F(RulesTest, CheckJudgesEachFileAgainstItsOwnTarget) {
  Tree(kRulesTree);
  const ProgramResult json = Run({"--check", "--json", "-r", "."});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  std::map<std::string, std::string> records;
  for (const std::string& line : SortedLines(json.out)) {
    const std::size_t start = line.find("\"path\":\"") + 8;
    // A Windows separator is escaped in JSON: one separator all the same.
    std::string path = line.substr(start, line.find('"', start) - start);
    for (std::size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
    records[Plain(path)] = line;
  }
  EXPECT_NE(records["a.sh"].find("\"wouldChange\":true,"), std::string::npos) << records["a.sh"];
  EXPECT_NE(records["a.sh"].find("\"crlf\":1,\"cr\":0,"), std::string::npos) << records["a.sh"];
  EXPECT_NE(records["a.sh"].find("\"target\":\"lf\""), std::string::npos) << records["a.sh"];
  EXPECT_NE(records["e.unix"].find("\"crlf\":1,\"cr\":1,"), std::string::npos);
  EXPECT_NE(records["d.win"].find("\"lf\":1,\"cr\":0,"), std::string::npos);
  EXPECT_NE(records["b.bin"].find("\"wouldChange\":false,\"target\":\"none\""), std::string::npos)
      << records["b.bin"];
  EXPECT_NE(records["b.bin"].find("\"why\":\"binary\""), std::string::npos) << records["b.bin"];
  EXPECT_NE(records["g.cr"].find("\"target\":\"none\""), std::string::npos);
  // A file left alone is not checked: its LF lines fail nothing.
  const ProgramResult lines = Run({"--check", "b.bin", "c.dat", "g.cr", "sub/kept.sh"});
  EXPECT_EQ(lines.exitCode, 0) << lines.out;
  EXPECT_EQ(lines.out, "");
#ifndef _WIN32
  // Towards LF, the counts that are not zero.
  EXPECT_EQ(Run({"--check", "a.sh", "e.unix"}).out,
            "a.sh:1: 1 CR LF\ne.unix:1: 1 CR LF, 1 lone CR\n");
#endif
}

TEST_F(RulesTest, InfoNamesTheTargetAndTheRuleThatSetIt) {
  Tree(kRulesTree);
  const ProgramResult result = Run({"--info", "-r", "."});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::map<std::string, std::string> tail;  // what follows the text kind
  for (const std::string& line : SortedLines(result.out)) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    ASSERT_GE(parts.size(), 12u) << line;
    tail[Plain(parts[11])] = parts[9] + " " + Plain(parts[10]);
  }
  EXPECT_EQ(tail["a.sh"], "lf .editorconfig:3");
  EXPECT_EQ(tail["force.sh"], "crlf .gitattributes:5");
  EXPECT_EQ(tail["b.bin"], "none .gitattributes:1");
  EXPECT_EQ(tail["g.cr"], "none .editorconfig:5");
  EXPECT_EQ(tail["plain"], "crlf -");
  EXPECT_EQ(tail["sub/kept.sh"], "none sub/.gitattributes:1");
  EXPECT_EQ(tail["sub/i.sh"], "lf .editorconfig:3");
  // Why, on standard error.
  EXPECT_NE(Plain(result.err).find("b.bin: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("binary ("), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("end_of_line = cr ("), std::string::npos) << result.err;
}

TEST_F(RulesTest, WhatGitIgnoresIsNotWalked) {
  Tree({{".git/info/exclude", "excluded/\n"},
        {".gitignore", "node_modules/\n/build/\n*.log\n!keep.log\ndeep/**/x.txt\n"},
        {"home/.gitconfig", "[user]\n\tname = t\n[core]\n\texcludesFile = ~/global-ignore\n"},
        {"home/global-ignore", "*.tmp\n"},
        {"node_modules/m.txt", "a\n"},
        {"node_modules/sub/n.txt", "a\n"},
        {"build/out.txt", "a\n"},
        {"src/build/kept.txt", "a\n"},
        {"src/.gitignore", "local.txt\n!*.log\n"},
        {"src/local.txt", "a\n"},
        {"src/other.log", "a\n"},
        {"x.log", "a\n"},
        {"keep.log", "a\n"},
        {"excluded/e.txt", "a\n"},
        {"a.tmp", "a\n"},
        {"deep/a/b/x.txt", "a\n"},
        {"deep/y.txt", "a\n"},
        {"a.txt", "a\n"}});
  Home();
  const std::vector<std::string> taken = {".gitignore",   "a.txt",          "deep/y.txt",
                                          "keep.log",     "src/.gitignore", "src/build/kept.txt",
                                          "src/other.log"};
  std::vector<std::string> checked = Checked({"--exclude", "home"});
  EXPECT_EQ(checked, taken);
  // Everything, with --no-ignore.
  checked = Checked({"--no-ignore", "--exclude", "home"});
  EXPECT_EQ(checked.size(), 15u);
  // A file named is taken even when ignored, as is a folder named.
  const ProgramResult named = Run({"--check", "x.log", "-r", "node_modules"});
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_EQ(SortedLines(named.out).size(), 3u) << named.out;
  // Converting leaves ignored files as they were.
  EXPECT_EQ(Run({"-r", "--exclude", "home", "."}).exitCode, 0);
  EXPECT_EQ(ReadBytes(P("node_modules/m.txt")), "a\n");
  EXPECT_EQ(ReadBytes(P("a.tmp")), "a\n");
  EXPECT_EQ(ReadBytes(P("a.txt")), "a\r\n");
}

TEST_F(RulesTest, GitDirsAreNeverEnteredWhateverTheirName) {
  Tree({{"mirror.git/HEAD", "ref: refs/heads/main\n"},
        {"mirror.git/objects/info/packs", "P x\n"},
        {"mirror.git/refs/heads/main", "0000\n"},
        {"mirror.git/config", "[core]\n"},
        {"plain/HEAD", "a\n"},  // no objects or refs: a folder like any
        {"plain/refs/r", "a\n"},
        {"sub/.git", "gitdir: ../.git/modules/sub\n"},
        {"sub/s.txt", "a\n"},
        {"a.txt", "a\n"}});
  EXPECT_EQ(Checked({}),
            (std::vector<std::string>{"a.txt", "plain/HEAD", "plain/refs/r", "sub/s.txt"}));
  EXPECT_EQ(Run({"-r", "."}).exitCode, 0);
  EXPECT_EQ(ReadBytes(P("mirror.git/HEAD")), "ref: refs/heads/main\n");
  EXPECT_EQ(ReadBytes(P("mirror.git/refs/heads/main")), "0000\n");
  EXPECT_EQ(ReadBytes(P("sub/.git")), "gitdir: ../.git/modules/sub\n");
}

TEST_F(RulesTest, ARunOverSeveralFilesEndsWithASummary) {
  Tree({{".git/", ""},
        {".gitattributes", "*.bin binary\n"},
        {"a.txt", "a\n"},
        {"b.txt", "b\n"},
        {"c.txt", "c\r\n"},
        {"d.bin", "d\n"},
        {"e.dat", std::string("e\0\n", 3)}});
  const ProgramResult result = Run({"-r", "."});
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<std::string> lines = SortedLines(result.err);
  ASSERT_FALSE(lines.empty());
#ifndef _WIN32
  // The last line; e.dat's note comes first.
  EXPECT_EQ(result.err.substr(result.err.rfind("lorvex-convert: ", result.err.size() - 2)),
            "lorvex-convert: 3 converted, 1 unchanged, 2 left alone\n");
  // Counts that are zero are not shown.
  WriteBytes(P("a.txt"), "a\n");
  const ProgramResult again = Run({"-r", "."});
  EXPECT_EQ(again.err.substr(again.err.rfind("lorvex-convert: ", again.err.size() - 2)),
            "lorvex-convert: 1 converted, 3 unchanged, 2 left alone\n");
#endif
  EXPECT_EQ(Run({"-q", "-r", "."}).err, "");
  // One file: its own line says it all.
  WriteBytes(P("a.txt"), "a\n");
  EXPECT_EQ(Run({"a.txt"}).err, "");
  EXPECT_EQ(Run({"--check", "-r", "."}).err, "");
}

#ifndef _WIN32
// A rules file that is there but that the user may not read: the files it
// speaks of fail untouched, each named, the rules file is named with its
// error, and the run fails; the rest of the tree is converted as ever.
TEST_F(RulesTest, ARulesFileThatCannotBeReadLeavesItsFilesFailedAndUntouched) {
  constexpr unsigned kNobody = 65534;
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string home = Home();
  for (const std::string rules : {".gitattributes", ".gitignore", ".editorconfig"}) {
    SCOPED_TRACE(rules);
    const std::string top = "t" + rules;
    Tree({{top + "/.git/", ""},
          {top + "/a.txt", "a\n"},
          {top + "/sub/" + rules, "*.txt -text\n"},
          {top + "/sub/b.txt", "b\n"},
          {top + "/sub/deeper/c.txt", "c\n"}});
    // As root, the run is another user's, to whom the file says no.
    if (root) {
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(std::filesystem::u8path(dir.Path()))) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
      }
      ASSERT_EQ(::chown(P(top + "/sub/" + rules).c_str(), 0, 0), 0);
    }
    ASSERT_EQ(::chmod(P(top + "/sub/" + rules).c_str(), 0), 0);
    ProgramRun run;
    run.workingFolder = P(top);
    run.args = {"-r", "--exclude", rules, "."};
    run.environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config",
                       "GIT_CONFIG_NOSYSTEM=1"};
    if (root) run.user = kNobody;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(ReadBytes(P(top + "/a.txt")), "a\r\n");
    EXPECT_EQ(ReadBytes(P(top + "/sub/b.txt")), "b\n");
    EXPECT_EQ(ReadBytes(P(top + "/sub/deeper/c.txt")), "c\n");
    EXPECT_NE(result.err.find("sub/" + rules + ": " + std::strerror(EACCES)), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("sub/b.txt: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("sub/deeper/c.txt: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("a.txt: "), std::string::npos) << result.err;
  }
}

// git itself, with a configuration of the test's own.
class GitRulesTest : public RulesTest {
 protected:
  void Git(const std::string& folder, const std::string& args) {
    const std::string command = "cd '" + folder + "' && HOME='" + Home() +
                                "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t "
                                "-c protocol.file.allow=always -c init.defaultBranch=main " +
                                args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Every file below `folder` and its bytes.
  std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(P(folder))) {
      if (entry.is_regular_file() && !entry.is_symlink()) {
        files[entry.path().string()] = ReadBytes(entry.path().string());
      }
    }
    return files;
  }
};

TEST_F(GitRulesTest, ARealCheckoutKeepsWhatItsRulesSay) {
  // A project that another repository holds as a submodule.
  Tree({{"lib/readme.txt", "lib\n"}, {"lib/run.sh", "#!/bin/sh\necho lib\n"}});
  Git(P("lib"), "init -q");
  Git(P("lib"), "add -A");
  Git(P("lib"), "commit -q -m lib");
  Tree({{"work/.editorconfig", "root = true\n[*]\nend_of_line = crlf\n[*.sh]\nend_of_line = lf\n"},
        {"work/.gitattributes", "*.png binary\n*.bat eol=crlf\n"},
        {"work/.gitignore", "node_modules/\nbuild/\n"},
        {"work/bin/tool", "#!/usr/bin/env bash\nexec ./run.sh\n"},
        {"work/run.sh", "#!/bin/sh\r\necho hi\r\n"},
        {"work/setup.bat", "@echo off\n"},
        {"work/logo.png", std::string("\x89PNG\r\n\x1a\n\nIHDR\r", 14)},
        {"work/doc.txt", "a\nb\n"},
        {"work/node_modules/pkg/index.js", "x\n"},
        {"work/build/out.txt", "x\n"}});
  Git(P("work"), "init -q");
  Git(P("work"), "add -A");
  Git(P("work"), "commit -q -m work");
  Git(P("work"), "submodule add -q ../lib lib");
  Git(P("work"), "commit -q -m sub");
  Git(P("work"), "clone -q --bare . mirror.git");
  // A section with '/' is anchored at its file's folder.
  WriteBytes(P("work/.editorconfig"),
             "root = true\n[*]\nend_of_line = crlf\n[*.sh]\nend_of_line = lf\n"
             "[bin/*]\nend_of_line = lf\n");
  const auto kept = [&] {
    std::map<std::string, std::string> files;
    for (const char* folder : {"work/.git", "work/mirror.git", "work/node_modules", "work/build"}) {
      const auto part = Snapshot(folder);
      files.insert(part.begin(), part.end());
    }
    files[P("work/logo.png")] = ReadBytes(P("work/logo.png"));
    files[P("work/lib/.git")] = ReadBytes(P("work/lib/.git"));
    return files;
  };
  const auto before = kept();
  ASSERT_GT(before.size(), 20u);

  ProgramRun run;
  run.workingFolder = P("work");
  run.environment = {"HOME=" + Home(), "GIT_CONFIG_NOSYSTEM=1"};
  run.args = {"-r", "."};
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("work/run.sh")), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(ReadBytes(P("work/bin/tool")), "#!/usr/bin/env bash\nexec ./run.sh\n");
  EXPECT_EQ(ReadBytes(P("work/lib/run.sh")), "#!/bin/sh\necho lib\n");
  EXPECT_EQ(ReadBytes(P("work/setup.bat")), "@echo off\r\n");
  EXPECT_EQ(ReadBytes(P("work/doc.txt")), "a\r\nb\r\n");
  EXPECT_EQ(ReadBytes(P("work/lib/readme.txt")), "lib\r\n");
  const auto after = kept();
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [path, bytes] : before) {
    const auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << path;
  }
  run.args = {"--check", "-r", "."};
  const ProgramResult check = RunProgram(run);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(GitRulesTest, StagedChecksWhatGitsIndexHolds) {
  Tree({{"repo/.gitattributes",
         ".gitattributes -text\n*.bin binary\n*.norm text\n*.auto text=auto\n*.lf eol=lf\n"},
        {"repo/fixed.txt", "a\nb\n"},
        {"repo/good.txt", "a\r\n"},
        {"repo/data.bin", "a\n"},
        {"repo/n.norm", "a\n"},
        {"repo/t.auto", "a\n"},
        {"repo/z.auto", std::string("a\0\n", 3)},
        {"repo/u.lf", "a\n"},
        {"repo/unstaged.txt", "a\n"}});
  Git(P("repo"), "init -q");
  Git(P("repo"), "add .gitattributes fixed.txt good.txt data.bin n.norm t.auto z.auto u.lf");
  // The working copy fixed after staging: git would still commit LF.
  WriteBytes(P("repo/fixed.txt"), "a\r\nb\r\n");
  ProgramRun run;
  run.workingFolder = P("repo");
  run.environment = {"HOME=" + Home(), "GIT_CONFIG_NOSYSTEM=1"};
  run.args = {"--check", "--staged"};
  ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out, "fixed.txt:1: " + CheckFound(2, 0) + "\n");
  // The working copy passes.
  run.args = {"--check", "fixed.txt"};
  EXPECT_EQ(RunProgram(run).exitCode, 0);
  // Paths git normalizes are passed over, and -v says why.
  run.args = {"--check", "--staged", "-v", "n.norm", "t.auto", "u.lf", "z.auto"};
  result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out, "");
  for (const char* name : {"n.norm", "t.auto", "u.lf"}) {
    EXPECT_NE(result.err.find(std::string(name) + ": passed over: git stores it with LF"),
              std::string::npos)
        << result.err;
  }
  // text=auto and binary content: git stores it as it is, and it is binary.
  EXPECT_EQ(result.err.find("z.auto: passed over"), std::string::npos) << result.err;
  // Once the fix is staged, the check passes.
  Git(P("repo"), "add fixed.txt");
  run.args = {"--check", "--staged"};
  result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Outside a repository, git's refusal fails the check.
  run.workingFolder = P("home");
  result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 2);
}
#endif

}  // namespace
}  // namespace lorvex::test
