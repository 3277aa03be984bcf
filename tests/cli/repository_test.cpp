// lorvex-convert in a project checkout: folders of version control are never
// entered, patterns choose what a walk takes, and the names can come from a
// NUL-separated list such as git ls-files -z writes.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

// The lines of --check's output, sorted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Builds small trees in the scratch folder and reduces what --check reports to a list of relative
// paths, which the tests compare with the files they expect.
class RepositoryTest : public CliTest {
 protected:
  // Makes the folders and files, each holding one LF line.
  void Tree(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      std::string path;
      // Each '/' ends one folder to make, outermost first: src/deep/f.txt gives src (at 3), then
      // src/deep (at 8). ++at steps past the slash just found.
      for (std::size_t at = 0; (at = file.find('/', at)) != std::string::npos; ++at) {
        const std::string folder = P(file.substr(0, at));
        if (!Exists(folder)) MakeDir(folder);
      }
      WriteBytes(P(file), "line\n");
    }
  }
  // Looks only at the folders seen so far, not at the disk. The first question about a path
  // answers false and records it, so the caller has to make the folder then; later ones answer
  // true.
  bool Exists(const std::string& path) {
    for (const std::string& name : made_) {
      if (name == path) return true;
    }
    made_.push_back(path);
    return false;
  }
  // What --check -r says of the scratch folder, relative to it.
  std::vector<std::string> Checked(std::vector<std::string> options) {
    ProgramRun run;
    run.workingFolder = dir.Path();
    run.args = {"--check", "-r"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back(".");
    const ProgramResult result = RunProgram(run);
    // Exit code 1 only says that files would change; 2 is an error.
    EXPECT_NE(result.exitCode, 2) << result.err;
    std::vector<std::string> lines = Lines(result.out);
    // Each file holds one line with a lone LF.
    const std::string where = ":1: " + CheckFound(1, 0);
    for (std::string& line : lines) {
      // The search runs from the end, so the same text inside a file name would not cut it short.
      // Of a line for ./src/b.txt, src/b.txt is left after the steps below.
      const std::size_t at = line.rfind(where);
      EXPECT_NE(at, std::string::npos) << line;
      if (at != std::string::npos) line.erase(at);
      std::replace(line.begin(), line.end(), '\\', '/');
      if (line.rfind("./", 0) == 0) line.erase(0, 2);
    }
    return lines;
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(RepositoryTest, FoldersOfVersionControlAreNeverEntered) {
  Tree({".git/HEAD", ".git/config", ".git/hooks/pre-commit", ".git/packed-refs", ".hg/store",
        ".svn/entries", ".bzr/branch", "_darcs/prefs", "CVS/Root", ".jj/repo", "module/.git",
        "module/m.txt", "a.txt", "src/.gitignore", "src/b.txt"});
  EXPECT_EQ(Checked({}),
            (std::vector<std::string>{"a.txt", "module/m.txt", "src/.gitignore", "src/b.txt"}));
  // Converting touches nothing in them.
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"-r", "."};
  EXPECT_EQ(RunProgram(run).exitCode, 0);
  for (const char* file : {".git/HEAD", ".git/hooks/pre-commit", "module/.git", "CVS/Root"}) {
    EXPECT_EQ(ReadBytes(P(file)), "line\n") << file;
  }
  // Shows that the run did convert something, without which the unchanged files above would prove
  // little.
  EXPECT_EQ(ReadBytes(P("a.txt")), "line\r\n");
  // Named, such a folder is the user's choice.
  run.args = {"--check", "-r", std::string(".git") + Separator() + "hooks"};
  const ProgramResult named = RunProgram(run);
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_EQ(named.out, std::string(".git") + Separator() + "hooks" + Separator() +
                           "pre-commit:1: " + CheckFound(1, 0) + "\n");
}

TEST_F(RepositoryTest, PatternsChooseWhatAWalkTakes) {
  Tree({"a.txt", "b.md", "docs/c.txt", "docs/d.md", "build/e.txt", "build/docs/h.txt",
        "src/deep/f.txt", "src/deep/er/g.txt", "x[1].txt"});
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> taken;
  };
  const std::vector<std::string> all = {
      "a.txt",      "b.md",      "build/docs/h.txt",  "build/e.txt",
      "docs/c.txt", "docs/d.md", "src/deep/er/g.txt", "src/deep/f.txt",
      "x[1].txt"};
  const Case cases[] = {
      {{}, all},
      // A name at any depth; an excluded folder is not entered.
      {{"--exclude", "build"},
       {"a.txt", "b.md", "docs/c.txt", "docs/d.md", "src/deep/er/g.txt", "src/deep/f.txt",
        "x[1].txt"}},
      {{"--exclude", "*.md"},
       {"a.txt", "build/docs/h.txt", "build/e.txt", "docs/c.txt", "src/deep/er/g.txt",
        "src/deep/f.txt", "x[1].txt"}},
      {{"--exclude", "docs"},
       {"a.txt", "b.md", "build/e.txt", "src/deep/er/g.txt", "src/deep/f.txt", "x[1].txt"}},
      // With '/': the path below the named folder, not any depth.
      {{"--exclude", "docs/*"},
       {"a.txt", "b.md", "build/docs/h.txt", "build/e.txt", "src/deep/er/g.txt", "src/deep/f.txt",
        "x[1].txt"}},
      {{"--include", "*.md"}, {"b.md", "docs/d.md"}},
      {{"--include", "*.md", "--include", "a.*"}, {"a.txt", "b.md", "docs/d.md"}},
      {{"--include", "src/**/*.txt"}, {"src/deep/er/g.txt", "src/deep/f.txt"}},
      {{"--include", "**/docs/*"}, {"build/docs/h.txt", "docs/c.txt", "docs/d.md"}},
      {{"--include", "*.txt", "--exclude", "src/deep/er"},
       {"a.txt", "build/docs/h.txt", "build/e.txt", "docs/c.txt", "src/deep/f.txt", "x[1].txt"}},
      {{"--include", "[ab].*"}, {"a.txt", "b.md"}},
      {{"--include", "[!ab].txt"},
       {"docs/c.txt", "build/e.txt", "build/docs/h.txt", "src/deep/f.txt", "src/deep/er/g.txt"}},
      {{"--include", "?.md"}, {"b.md", "docs/d.md"}},
      {{"--include", "x[[]1].txt"}, {"x[1].txt"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& option : c.options) shown += option + " ";
    SCOPED_TRACE(shown);
    // Checked returns its paths sorted, and not every case above lists its own in order.
    std::vector<std::string> taken = c.taken;
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(Checked(c.options), taken);
  }
#ifdef _WIN32
  // Windows matches names without regard to case, as its file system does.
  EXPECT_EQ(Checked({"--include", "*.MD"}), (std::vector<std::string>{"b.md", "docs/d.md"}));
#else
  // Here case counts, so *.MD fits neither b.md nor docs/d.md.
  EXPECT_EQ(Checked({"--include", "*.MD"}), std::vector<std::string>{});
#endif
}

TEST_F(RepositoryTest, NamesComeFromANulSeparatedList) {
  // Names that are awkward elsewhere: a leading dash that must not be read as an option, a newline
  // inside the name, a byte that is not valid UTF-8.
  const std::vector<std::string> names = {"plain.txt",     "with space.txt", "-dash.txt",
#ifndef _WIN32
                                          "new\nline.txt", "latin\xe9.txt",
#endif
                                          "last.txt"};
  std::string list;
  for (const std::string& name : names) {
    WriteBytes(P(name), "x\n");
    list += name + '\0';
  }
  // Not on the list, so it must keep its LF.
  WriteBytes(P("left.txt"), "x\n");
  list.pop_back();  // the last name needs no NUL after it
  struct Case {
    const char* what;
    bool fromFile;
  };
  for (const Case& c : {Case{"a pipe", false}, Case{"a file", true}}) {
    SCOPED_TRACE(c.what);
    // The round before converted these files, so each round starts them again with LF.
    for (const std::string& name : names) WriteBytes(P(name), "x\n");
    ProgramRun run;
    run.workingFolder = dir.Path();
    if (c.fromFile) {
      WriteBytes(P("list"), list);
      run.args = {"--files0-from", P("list")};
    } else {
      run.input = list;
      run.args = {"--files0-from=-"};
    }
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, Summary(static_cast<unsigned>(names.size())));
    for (const std::string& name : names) EXPECT_EQ(ReadBytes(P(name)), "x\r\n") << name;
    EXPECT_EQ(ReadBytes(P("left.txt")), "x\n");
  }

  // An empty name, a name that is not there, and names beside the list.
  ProgramRun run;
  run.workingFolder = dir.Path();
  // The length is given because the text holds NULs: 9 + 2 + 8 + 1 = 20 bytes. From the literal
  // alone the string would end after plain.txt.
  run.input = std::string("plain.txt\0\0gone.txt\0", 20);
  run.args = {"--files0-from", "-"};
  const ProgramResult bad = RunProgram(run);
  EXPECT_EQ(bad.exitCode, 2);
#ifdef _WIN32
  // 2 番目の名前が空です
  const std::string emptyName =
      "2 \x94\xD4\x96\xDA\x82\xCC\x96\xBC\x91O\x82\xAA\x8B\xF3\x82\xC5\x82\xB7";
#else
  const std::string emptyName = "name 2 is empty";
#endif
  // The good name is still processed: plain.txt already has CR LF from the loop above, so nothing
  // is converted, while the empty and the missing name make the 2 failures.
  EXPECT_EQ(bad.err, Message("-", emptyName) + Message("gone.txt", SystemWords().fileNotFound) +
                         Summary(0, 1, 0, 2));
  run.args = {"--files0-from", "-", "plain.txt"};
  EXPECT_EQ(RunProgram(run).exitCode, 2);
  run.args = {"--files0-from", "no-such-list"};
  const ProgramResult missing = RunProgram(run);
  EXPECT_EQ(missing.exitCode, 2);
  // This message is all of standard error: no summary follows when the list itself cannot be
  // opened.
  EXPECT_EQ(missing.err, Message("no-such-list", SystemWords().fileNotFound));
}

}  // namespace
}  // namespace lorvex::test
