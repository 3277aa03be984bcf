// The JSON fields that the README and the man page list are the fields the
// program writes, in its order: the lists are read from the documents and
// compared with real records of each kind.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(LORVEX_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words between `open` and `close` marks on `line` ("`path`", "*path*").
std::vector<std::string> Marked(const std::string& line, char mark) {
  std::vector<std::string> words;
  for (std::size_t at = 0; (at = line.find(mark, at)) != std::string::npos;) {
    const std::size_t end = line.find(mark, at + 1);
    if (end == std::string::npos) break;
    words.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

// The line after the first that begins with `start`, or with `next`, the one below it.
std::string LineAfter(const std::string& text, const std::string& start, bool next) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return {};
  std::size_t begin = at + 1;
  if (next) begin = text.find('\n', begin) + 1;
  const std::size_t end = text.find('\n', begin);
  return text.substr(begin, end - begin);
}

// The keys of a JSON object, in order; strings are skipped whole, so that a
// colon in a value is no key.
std::vector<std::string> Keys(const std::string& object) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (object[i] != '"') continue;
    std::string word;
    for (++i; i < object.size() && object[i] != '"'; ++i) {
      if (object[i] == '\\') ++i;
      word += object[i];
    }
    if (i + 1 < object.size() && object[i + 1] == ':') keys.push_back(word);
  }
  return keys;
}

struct Kind {
  const char* what;
  const char* readme;  // the README's bullet
  const char* man;     // the man page's line above the list
  std::vector<std::string> args;
  const char* record;  // which of the records: a file that fails, or any
};

TEST_F(CliTest, DocumentedJsonFieldsAreTheFieldsWritten) {
  const std::string readme = SourceFile("README.md");
  const std::string man = SourceFile("docs/lorvex-convert.1.scd");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(man.empty());
  // Every kind of record: a file that changes, one that fails after it is
  // read, one with a name that is not UTF-8, and one that cannot be read.
  WriteBytes(P("a.txt"), "a\nb");
  WriteBytes(P("eof.txt"),
             "a\x1A"
             "b");
  WriteBytes(P("\xFF.txt"),
             "\xEF\xBB\xBF"
             "a\r\n");
  // The folder's own rules give one file the LF target and leave another
  // alone: the fields of those records too.
  WriteBytes(P(".editorconfig"),
             "root = true\n[lf.txt]\nend_of_line = lf\n[cr.txt]\nend_of_line = cr\n");
  WriteBytes(P("lf.txt"), "a\r\nb\r\n");
  WriteBytes(P("cr.txt"), "a\n");
  const std::vector<std::string> files = {P("a.txt"),  P("eof.txt"),  P("\xFF.txt"),    P("lf.txt"),
                                          P("cr.txt"), P("gone.txt"), P("gone\xFF.txt")};
  const Kind kinds[] = {
      {"check", "- `--check` records:", "The fields of a *--check* record", {"--check"}, "a.txt"},
      {"info", "- `--info` records:", "The fields of an *--info* record", {"--info"}, "a.txt"},
      {"failed",
       "- a file that could not be read:",
       "The fields of the record of a file that could not be read",
       {"--check"},
       "gone.txt"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    std::vector<std::string> fromReadme = Marked(LineAfter(readme, kind.readme, false), '`');
    // The option the bullet is about.
    if (!fromReadme.empty() && fromReadme[0].rfind("--", 0) == 0)
      fromReadme.erase(fromReadme.begin());
    const std::vector<std::string> fromMan = Marked(LineAfter(man, kind.man, true), '*');
    EXPECT_EQ(fromReadme, fromMan);
    std::vector<std::string> args = kind.args;
    args.push_back("--json");
    args.insert(args.end(), files.begin(), files.end());
    const ProgramResult result = RunConverter(args);
    // Each record's fields in the documented order, and every documented
    // field written by some record of its kind.
    std::vector<bool> seen(fromMan.size());
    std::istringstream records(result.out);
    for (std::string record; std::getline(records, record);) {
      const bool failed = record.find("\"error\"") != std::string::npos &&
                          record.find("\"outcome\"") == std::string::npos;
      if (failed != (std::string(kind.record) == "gone.txt")) continue;
      std::size_t next = 0;
      for (const std::string& key : Keys(record)) {
        while (next < fromMan.size() && fromMan[next] != key) ++next;
        ASSERT_LT(next, fromMan.size()) << key << " is not documented, or not in order: " << record;
        seen[next++] = true;
      }
    }
    for (std::size_t i = 0; i < fromMan.size(); ++i) {
      EXPECT_TRUE(seen[i]) << fromMan[i] << " is documented but never written\n" << result.out;
    }
  }
}

}  // namespace
}  // namespace lorvex::test
