// Every answer of the rules against git and the EditorConfig core
// themselves, on trees of rules generated from a fixed seed. Any difference
// is a fault of ours; each one found is kept as a case in the tables.
//
// LORVEX_DIFFERENTIAL_ROUNDS sets how many trees (fewer under sanitizers),
// LORVEX_DIFFERENTIAL_SEED another seed to explore with, LORVEX_EDITORCONFIG_JS
// where the core's package lies. Under CI a missing tool fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "rules/repository_rules.h"

namespace lorvex::rules {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

int Rounds() {
  const char* env = std::getenv("LORVEX_DIFFERENTIAL_ROUNDS");
  return env ? std::atoi(env) : 60;
}

// The seed is printed with each difference, so that a run can be repeated. The standard leaves the
// algorithm of uniform_int_distribution open, so another standard library may grow other trees
// from the same seed.
unsigned Seed() {
  const char* env = std::getenv("LORVEX_DIFFERENTIAL_SEED");
  return env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20261216u;
}

// Between single quotes the shell takes each character as it stands, except the quote itself. That
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Keeps the bytes as they are, including the NULs in the tools' output. A file that can't be
// opened reads as empty.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Each part ends at a NUL, and the last NUL opens no further part: "a", NUL, "b", NUL gives two
// parts. Empty parts in between are kept. The callers count fields by position, and an empty one
// is a real answer, such as no pattern or no end_of_line.
std::vector<std::string> SplitNul(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t end = s.find('\0', at);
    // Without a closing NUL the length is larger than what is left, and substr stops at the end of
    // the text.
    parts.push_back(s.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

bool InCi() { return std::getenv("CI") != nullptr; }

// Whether a tool runs; under CI its absence is a failure, elsewhere a skip.
bool Have(const std::string& command, const char* what, bool& failed) {
  // The braces group the command, so that the redirection covers all parts of a list joined with
  // &&.
  const bool ok = std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
  if (!ok && InCi()) {
    ADD_FAILURE() << what << " is missing: run tools/setup";
    // Set but never cleared, so one flag can collect the result of several calls.
    failed = true;
  }
  return ok;
}

// The environment variable wins over the path of the same name that was set at build time.
std::string EditorConfigPackage() {
  const char* env = std::getenv("LORVEX_EDITORCONFIG_JS");
  return env ? env : LORVEX_EDITORCONFIG_JS;
}

// A temporary folder for one round, removed with all its content at the end of the round. It holds
// the repository and, beside it, the files that must not lie inside it.
class Scratch {
 public:
  Scratch() {
    std::string name = (fs::temp_directory_path() / "lorvex-rules-XXXXXX").string();
    // mkdtemp writes the chosen letters over the XXXXXX in place, so it needs the string's own
    // buffer.
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp");
    root_ = name;
  }
  ~Scratch() {
    // With an error_code, remove_all reports a failed removal there and doesn't throw out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// A folder of the generated tree. Tree fills in the names; WriteTree adds the rules and keeps
// their text here, so that Walk gives our code the same text that the tools read from disk.
struct Folder {
  std::string path;  // relative, "" for the top
  std::vector<std::string> files;
  std::vector<Folder> folders;
  // Stays empty when the folder has no such file; the flags below tell that apart from a file with
  // empty text.
  std::string attributes, ignore, editorConfig;
  bool hasAttributes = false, hasIgnore = false, hasEditorConfig = false;
};

// Makes trees, patterns and rules files from one random sequence. Each draw moves the sequence on,
// so adding, removing or reordering a call changes everything generated after it for the same
// seed.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // A number from 0 to n - 1; n must be at least 1.
  int Int(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Int(100) gives 0 to 99, so 0 percent never happens and 100 always does.
  bool Chance(int percent) { return Int(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Int(static_cast<int>(v.size())))];
  }

  // Calls itself for each folder it picks. Folders are drawn at depths 0 to 2, so the deepest lie
  // three levels below the top.
  Folder Tree(const std::string& path, int depth) {
    Folder f;
    f.path = path;
    static const std::vector<std::string> kFolders = {"a", "b", "c.d", "1", "x y"};
    static const std::vector<std::string> kFiles = {
        "a",   "b",   "ab",  "a.c",  "b.txt", "x1",  "1",   "12",  "-3",  "02",   "!a",
        "#b",  "a b", "ba",  "c.txt", "abc", "x",   "a.b", "t.cs", "d",   "A",    "ab.TXT"};
    // Some names, such as "a" and "b", are in both lists. One that already became a folder here
    // can't also be a file.
    std::vector<std::string> used;
    if (depth < 3) {
      for (const auto& name : kFolders) {
        if (Chance(depth == 0 ? 60 : 35)) {
          used.push_back(name);
          f.folders.push_back(Tree(path.empty() ? name : path + "/" + name, depth + 1));
        }
      }
    }
    for (const auto& name : kFiles) {
      if (Chance(30) && std::find(used.begin(), used.end(), name) == used.end()) {
        f.files.push_back(name);
      }
    }
    return f;
  }

  // A git pattern from pieces that reach the edges of wildmatch.
  std::string GitPattern() {
    static const std::vector<std::string> kPieces = {
        "a",  "b",   "c",     "*",    "**",   "?",    "[a-c]", "[!a]", "/",   ".",
        "txt", "1",  "x",     "\\!",  "\\#",  "[]a]", "d",     "*.txt", "a*", "[[:digit:]]",
        "**/", "/**", "\\*",  "\\?",  "2",    " ",    "[^b]",  "A",    "-",   "[a-]"};
    std::string p;
    // One to four pieces are joined without regard for whether the result makes sense, so
    // malformed patterns turn up as well.
    const int n = 1 + Int(4);
    for (int i = 0; i < n; ++i) p += Pick(kPieces);
    // A leading slash ties the pattern to the folder of its rules file.
    if (Chance(15)) p = "/" + p;
    return p;
  }

  std::string Attributes(bool top) {
    // Values with no meaning for line endings and a name that is not valid are mixed in, since git
    // has an answer for those too.
    static const std::vector<std::string> kAttrs = {
        "text", "-text", "!text", "text=auto", "eol=lf", "eol=crlf", "binary", "-binary",
        "!binary", "eol=cr", "text=foo", "-eol", "m1", "m2", "diff", "bad~name"};
    std::string text;
    const int lines = 1 + Int(5);
    for (int i = 0; i < lines; ++i) {
      if (Chance(8)) {
        text += "# " + GitPattern() + " text\n";
        continue;
      }
      // Git accepts macro definitions in the top .gitattributes and in info/attributes, but not in
      // the folders below. Some are written there all the same, to see that both sides disregard
      // them.
      if (Chance(top ? 15 : 6)) {
        text += std::string("[attr]") + (Chance(50) ? "m1" : "m2");
        // Counts down to 0 inclusive, which gives one to three attributes.
        for (int k = Int(3); k >= 0; --k) text += " " + Pick(kAttrs);
        text += "\n";
        continue;
      }
      std::string pattern = GitPattern();
      if (Chance(10)) pattern += "/";
      // Git does not allow negated patterns in attributes files, unlike in .gitignore.
      if (Chance(5)) pattern = "!" + pattern;
      // A blank ends an unquoted pattern, so one that contains a space must stand in quotes.
      // Inside quotes a backslash is an escape and is doubled: \* a is written as "\\* a".
      if (pattern.find(' ') != std::string::npos || Chance(10)) {
        std::string quoted = "\"";
        for (const char c : pattern) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
        pattern = quoted + "\"";
      }
      if (Chance(10)) text += "  ";
      text += pattern;
      for (int k = Int(3); k >= 0; --k) text += (Chance(10) ? "\t" : " ") + Pick(kAttrs);
      text += Chance(10) ? "\r\n" : "\n";
    }
    return text;
  }

  std::string Ignore() {
    std::string text;
    const int lines = 1 + Int(4);
    for (int i = 0; i < lines; ++i) {
      if (Chance(8)) {
        text += "#" + GitPattern() + "\n";
        continue;
      }
      std::string p = GitPattern();
      if (Chance(20)) p += "/";
      if (Chance(25)) p = "!" + p;
      // Git drops trailing spaces from an ignore pattern unless a backslash stands before them.
      // Both forms are written.
      if (Chance(10)) p += Chance(50) ? "  " : "\\ ";
      text += p + (Chance(10) ? "\r\n" : "\n");
    }
    return text;
  }

  std::string Section() {
    // Besides plain globs there are nested braces, ranges that run backwards or have too many
    // parts, and braces with a single choice.
    static const std::vector<std::string> kPieces = {
        "*",    "**",  "?",     "[a-c]", "[!a]",  "{a,b}", "{1..3}", "{-3..2}", "{01..12}",
        "/",    "a",   "b",     "c",     "d",     ".txt",  "x",      "1",       "\\*",
        "{a,{b,c}}", "{,a}", "{x}", "[ab]", "**/", "{*.txt,b}", "{a..c}", "-", "{2..1}",
        "{1..12..3}", "\\{", "[^a]"};
    std::string s;
    const int n = 1 + Int(4);
    for (int i = 0; i < n; ++i) s += Pick(kPieces);
    if (Chance(15)) s = "/" + s;
    return s;
  }

  std::string EditorConfig(bool top) {
    static const std::vector<std::string> kValues = {"lf",   "crlf", "cr",    "LF",    "CrLf",
                                                     "unset", "foo", "\"lf\"", "\"CR\"", ""};
    std::string text;
    // The top file is always a root, so that the core's search upwards ends in the repository and
    // no .editorconfig above the temporary folder can change an answer.
    if (top) {
      text += "root = true\n";
    } else if (Chance(15)) {
      text += Chance(70) ? "root = true\n" : Chance(50) ? "root = false\n" : "ROOT=0\n";
    }
    const int sections = 1 + Int(4);
    for (int i = 0; i < sections; ++i) {
      text += "[" + Section() + "]\n";
      if (Chance(10)) text += "# comment\n";
      const int pairs = Int(3);
      for (int k = 0; k < pairs; ++k) {
        if (Chance(15)) text += "indent_style = space\n";
        // Names of properties are matched without regard to case, so both spellings must act
        // alike.
        text += Chance(15) ? "END_OF_LINE" : "end_of_line";
        text += Chance(50) ? " = " : "=";
        text += Pick(kValues) + "\n";
      }
      if (Chance(3)) text += "broken line\n";
    }
    return text;
  }

 private:
  std::mt19937 rng_;
};

// Writes the folder and its rules to disk, then its subfolders. The files' content doesn't matter,
// since the rules go by name.
void WriteTree(const fs::path& root, Folder& f, Generator& g) {
  const fs::path dir = f.path.empty() ? root : root / f.path;
  fs::create_directories(dir);
  for (const auto& name : f.files) WriteAll(dir / name, "x\n");
  f.hasAttributes = g.Chance(65);
  // The assignment inside the call stores the same text that is written. The next two rules files
  // are handled the same way.
  if (f.hasAttributes) WriteAll(dir / ".gitattributes", f.attributes = g.Attributes(f.path.empty()));
  f.hasIgnore = g.Chance(55);
  if (f.hasIgnore) WriteAll(dir / ".gitignore", f.ignore = g.Ignore());
  // The top folder needs one for its root = true.
  f.hasEditorConfig = f.path.empty() || g.Chance(50);
  if (f.hasEditorConfig) {
    WriteAll(dir / ".editorconfig", f.editorConfig = g.EditorConfig(f.path.empty()));
  }
  for (auto& sub : f.folders) WriteTree(root, sub, g);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The rules files of the folders above `path`, to show with a difference.
std::string Dump(const Folder& f, const std::string& path) {
  std::string out;
  // Leaves out folders that path does not lie in. The slash is part of the comparison, so that "a"
  // is not taken for a parent of "ab/x". A folder's own rules are not shown for the folder itself,
  // because they have no say about it.
  if (!f.path.empty() && path.compare(0, f.path.size() + 1, f.path + "/") != 0) return out;
  auto show = [&](const char* name, bool has, const std::string& text) {
    if (has) out += "--- " + Join(f.path, name) + "\n" + text;
  };
  show(".gitattributes", f.hasAttributes, f.attributes);
  show(".gitignore", f.hasIgnore, f.ignore);
  show(".editorconfig", f.hasEditorConfig, f.editorConfig);
  for (const auto& sub : f.folders) out += Dump(sub, path);
  return out;
}

// Our answers, keyed by the path from the top with slashes, the same form in which git is asked
// and answers.
struct Ours {
  std::map<std::string, GitAttributesResult> attributes;  // files
  std::map<std::string, bool> ignored;                    // files and folders
  std::map<std::string, EndOfLine> endOfLine;             // files
};

// Pushes a folder's rules, asks about its files, goes into its subfolders and pops the rules
// again, so that each lookup sees the rules from the top down to its own folder and none of a
// sibling's. Folders without a rules file push empty text, which keeps the pushes and pops in
// pairs.
void Walk(const fs::path& root, const Folder& f, GitAttributes& attributes, GitIgnore& ignore,
          EditorConfig& editorConfig, Ours& ours) {
  attributes.Push(f.path, f.attributes, Join(f.path, ".gitattributes"));
  ignore.Push(f.path, f.ignore, Join(f.path, ".gitignore"));
  // The EditorConfig rules are pushed and asked with absolute paths, the two git ones with paths
  // from the top.
  const std::string absolute = f.path.empty() ? root.string() : (root / f.path).string();
  editorConfig.Push(absolute, f.editorConfig, Join(f.path, ".editorconfig"));
  for (const auto& name : f.files) {
    const std::string path = Join(f.path, name);
    ours.attributes[path] = attributes.Lookup(path);
    ours.ignored[path] = ignore.IsIgnored(path, false);
    ours.endOfLine[path] = editorConfig.Lookup(absolute + "/" + name).endOfLine;
  }
  for (const auto& sub : f.folders) {
    // Asked before the subfolder's own rules are pushed, since a folder's .gitignore does not
    // decide about the folder itself.
    ours.ignored[sub.path] = ignore.IsIgnored(sub.path, true);
    Walk(root, sub, attributes, ignore, editorConfig, ours);
  }
  attributes.Pop();
  ignore.Pop();
  editorConfig.Pop();
}

// Lists the files alone for the attribute and end_of_line questions, and files with folders for
// the ignore question. The order of files matters: the core's answers are matched to it by index.
void Paths(const Folder& f, std::vector<std::string>& files, std::vector<std::string>& all) {
  for (const auto& name : f.files) {
    files.push_back(Join(f.path, name));
    all.push_back(Join(f.path, name));
  }
  for (const auto& sub : f.folders) {
    all.push_back(sub.path);
    Paths(sub, files, all);
  }
}

// Runs a command in dir and returns its standard output, passing both through files there. Exit
// code 0 or `allowed` is accepted. Anything else is recorded as a failure and the output is still
// returned, because an ASSERT can't be used in a function that returns a value.
std::string RunTool(const fs::path& dir, const std::string& command, const std::string& input,
                    int allowed = 0) {
  WriteAll(dir / ".input", input);
  const std::string full = "cd " + ShellQuote(dir.string()) + " && " + command +
                           " <.input >.output 2>/dev/null";
  const int status = std::system(full.c_str());
  EXPECT_TRUE(status == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == allowed)) << full;
  return ReadAll(dir / ".output");
}

// The words must be spelled as git prints them, because the test compares them as text.
const char* Name(GitText t) {
  switch (t) {
    case GitText::Unspecified: return "unspecified";
    case GitText::Set: return "set";
    case GitText::Unset: return "unset";
    case GitText::Auto: return "auto";
  }
  return "?";
}
const char* Name(GitEol e) {
  return e == GitEol::Lf ? "lf" : e == GitEol::Crlf ? "crlf" : "unspecified";
}
// Unspecified is empty here, not a word, because the node script prints an empty string for a file
// without end_of_line.
const char* Name(EndOfLine e) {
  switch (e) {
    case EndOfLine::Unspecified: return "";
    case EndOfLine::Lf: return "lf";
    case EndOfLine::Crlf: return "crlf";
    case EndOfLine::Cr: return "cr";
  }
  return "?";
}

// Reads paths ended by NUL from standard input and prints one value for each, in the same order,
// also ended by NUL. The filter drops the empty piece after the last NUL. argv[2] is the package's
// folder, after node and the script itself. The cache is shared by all paths of a run.
constexpr const char* kNodeScript = R"(
const ec = require(process.argv[2]);
const paths = require('fs').readFileSync(0, 'utf8').split('\0').filter(p => p);
const cache = new Map();
for (const p of paths) {
  const v = ec.parseSync(p, {cache}).end_of_line;
  process.stdout.write((typeof v === 'string' ? v : '') + '\0');
}
)";

TEST(Differential, AgainstGitAndTheEditorConfigCore) {
  bool failed = false;
  const bool git = Have("git --version", "git", failed);
  const std::string package = EditorConfigPackage();
  const bool node = Have("node --version && test -f " + ShellQuote(package + "/lib/index.js"),
                         "node with the editorconfig package", failed);
  // The failure is already recorded by Have, so there is nothing to add; skipping is for machines
  // other than CI.
  if (failed) return;
  if (!git || !node) GTEST_SKIP() << "git or node with " << package << " is missing";

  // One generator serves all rounds, so a round depends on those before it. To see round 7 again,
  // run from the start with the same seed.
  Generator g(Seed());
  int differences = 0;
  const int rounds = Rounds();
  // Stops after the round in which the tenth difference is found, so that a single fault does not
  // flood the output.
  for (int round = 0; round < rounds && differences < 10; ++round) {
    Scratch scratch;
    const fs::path root = scratch.Root() / "repo";
    fs::create_directories(root);
    ASSERT_EQ(std::system(("git init -q " + ShellQuote(root.string())).c_str()), 0);
    Folder tree = g.Tree("", 0);
    WriteTree(root, tree, g);
    std::string info, exclude, excludesFile;
    if (g.Chance(30)) WriteAll(root / ".git/info/attributes", info = g.Attributes(true));
    // Written even when empty, so that it replaces whatever git init put there.
    WriteAll(root / ".git/info/exclude", exclude = g.Chance(40) ? g.Ignore() : "");
    if (g.Chance(40)) excludesFile = g.Ignore();
    // Lies beside the repository, not in it, and is written even when empty, so that the
    // core.excludesFile setting below names a real file.
    WriteAll(scratch.Root() / "excludes", excludesFile);
    WriteAll(scratch.Root() / "ec.js", kNodeScript);

    GitAttributes attributes;
    GitIgnore ignore;
    EditorConfig editorConfig;
    // These three must be set before Walk, which does all the lookups.
    attributes.SetInfoAttributes(info, ".git/info/attributes");
    ignore.SetInfoExclude(exclude, ".git/info/exclude");
    ignore.SetExcludesFile(excludesFile, "excludes");
    Ours ours;
    Walk(root, tree, attributes, ignore, editorConfig, ours);

    std::vector<std::string> files, all;
    Paths(tree, files, all);
    if (files.empty()) continue;
    std::string fileList, allList, absoluteList;
    for (const auto& p : files) {
      // NUL ends each name, so that names with spaces or a leading "#" or "!" reach the tools
      // unchanged.
      fileList += p + '\0';
      absoluteList += (root / p).string() + '\0';
    }
    for (const auto& p : all) allList += p + '\0';

    // Shuts out the settings of the machine and the user: without this a global ignore or
    // attributes file could change git's answers and show up as a difference.
    const std::string env = "HOME=" + ShellQuote(scratch.Root().string()) +
                            " XDG_CONFIG_HOME=" + ShellQuote(scratch.Root().string()) +
                            " GIT_CONFIG_NOSYSTEM=1 GIT_ATTR_NOSYSTEM=1 ";
    // Everything needed to repeat a difference: the seed, the round and the rules that bear on the
    // path.
    auto context = [&](const std::string& path) {
      return "seed " + std::to_string(Seed()) + " round " + std::to_string(round) + "\n" +
             Dump(tree, path) + "--- .git/info/attributes\n" + info +
             "--- .git/info/exclude\n" + exclude + "--- core.excludesFile\n" + excludesFile;
    };

    // git check-attr -z: path, attribute, value, each ended by NUL.
    const auto attrs = SplitNul(RunTool(root, env + "git check-attr -z --stdin text eol", fileList));
    for (std::size_t i = 0; i + 2 < attrs.size(); i += 3) {
      const std::string& path = attrs[i];
      std::string value = attrs[i + 2];
      const GitAttributesResult& mine = ours.attributes[path];
      if (attrs[i + 1] == "text") {
        // Git passes on values it gives no meaning to, such as text=foo. Our result has just four
        // states, so such a value counts as unspecified. The same is done for eol=cr below.
        if (value != "set" && value != "unset" && value != "auto") value = "unspecified";
        if (value != Name(mine.text)) {
          ADD_FAILURE() << "text of " << path << ": git " << value << ", ours "
                        << Name(mine.text) << "\n" << context(path);
          ++differences;
        }
      } else {
        if (value != "lf" && value != "crlf") value = "unspecified";
        if (value != Name(mine.eol)) {
          ADD_FAILURE() << "eol of " << path << ": git " << value << ", ours " << Name(mine.eol)
                        << "\n" << context(path);
          ++differences;
        }
      }
    }

    // git check-ignore -z -v -n: source, line, pattern, path.
    const auto ig = SplitNul(
        RunTool(root,
            env + "git -c core.excludesFile=" + ShellQuote((scratch.Root() / "excludes").string()) +
                " check-ignore --no-index -z -v -n --stdin",
            allList, 1));
    // The tool is run with 1 as an accepted exit code, which check-ignore returns when no path is
    // ignored.
    std::map<std::string, bool> theirs;
    for (std::size_t i = 0; i + 3 < ig.size(); i += 4) {
      // With -n a path that no pattern matches is listed too, with an empty pattern. A pattern
      // that starts with "!" takes the path back in. An escaped one such as \!a starts with the
      // backslash and counts as ignoring.
      theirs[ig[i + 3]] = !ig[i + 2].empty() && ig[i + 2][0] != '!';
    }
    for (const auto& path : all) {
      // Nothing inside an ignored folder is ever asked about.
      bool insideIgnored = false;
      for (std::size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1)) {
        // Looks at each folder above the path: for "a/b/c" these are "a" and "a/b". Git reports
        // the content of an ignored folder as ignored, while ours answers for the path alone, so
        // comparing there would show differences that mean nothing.
        insideIgnored = insideIgnored || theirs[path.substr(0, slash)];
      }
      if (insideIgnored) continue;
      if (theirs[path] != ours.ignored[path]) {
        ADD_FAILURE() << "ignored " << path << ": git " << theirs[path] << ", ours "
                      << ours.ignored[path] << "\n" << context(path);
        ++differences;
      }
    }

    const auto eol = SplitNul(RunTool(root,
                                  "node " + ShellQuote((scratch.Root() / "ec.js").string()) + " " +
                                      ShellQuote(package),
                                  absoluteList));
    // The answers carry no path and are matched by position, so one missing answer would shift all
    // that follow.
    ASSERT_EQ(eol.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string value = eol[i];
      // Other values, such as "foo" or "unset", leave the line ending open, and our side has the
      // empty name for that.
      if (value != "lf" && value != "crlf" && value != "cr") value.clear();
      if (value != Name(ours.endOfLine[files[i]])) {
        ADD_FAILURE() << "end_of_line of " << files[i] << ": core '" << value << "', ours '"
                      << Name(ours.endOfLine[files[i]]) << "'\n" << context(files[i]);
        ++differences;
      }
    }
  }
}

#else

// Bears the same name as the real test, so that it shows up on Windows as skipped and doesn't
// vanish from the list.
TEST(Differential, AgainstGitAndTheEditorConfigCore) {
  GTEST_SKIP() << "compared natively only";
}

#endif

}  // namespace
}  // namespace lorvex::rules
