// --check, --info and their JSON, and standard input filtered to standard
// output.
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

// The fields of a file that no rule speaks of.
constexpr const char* kNoRule = ",\"target\":\"crlf\",\"rule\":null";

using namespace std::string_literals;

TEST_F(CliTest, CheckListsWhatWouldChangeAndChangesNothing) {
  struct Case {
    std::vector<std::pair<const char*, std::string>> files;
    std::vector<std::string> listed;  // NAME:LINE: what would change
    int exitCode;
  };
  const Case cases[] = {
      {{{"a.txt", "a\r\n"}, {"b.txt", ""}}, {}, 0},
      {{{"a.txt", "a\r\n"}, {"b.txt", "b\n"}, {"c.txt", "c"}},
       {"b.txt:1: " + CheckFound(1, 0), "c.txt:1: " + CheckFound(0, 0, true)},
       1},
      {{{"a.bin", std::string("\0\n", 2)}}, {}, 0},  // binary: not converted
      {{{"a.txt", "a\n"},
        {"e.txt",
         "\x1A"
         "x"}},
       {"a.txt:1: " + CheckFound(1, 0)},
       2},  // data after SUB: fails
  };
  for (const Case& c : cases) {
    ScratchDir here;
    std::vector<std::string> args = {"--check"};
    for (const auto& [name, content] : c.files) {
      WriteBytes(here / name, content);
      args.push_back(here / name);
    }
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::string listed;
    for (const std::string& line : c.listed) listed += here / line + "\n";
    EXPECT_EQ(result.out, listed);
    for (const auto& [name, content] : c.files) EXPECT_EQ(ReadBytes(here / name), content);
  }
}

TEST_F(CliTest, CheckJsonHasOneObjectPerFile) {
  WriteBytes(P("a.txt"), "a\n");
  WriteBytes(P("b.txt"), "b\r\n");
  const ProgramResult result = RunConverter({"--check", "--json", P("a.txt"), P("b.txt")});
  EXPECT_EQ(result.exitCode, 1);
#ifndef _WIN32
  EXPECT_EQ(result.out,
            "{\"path\":\"" + P("a.txt") +
                "\",\"wouldChange\":true,\"encoding\":\"ascii\",\"outcome\":\"converted\","
                "\"line\":1,\"lf\":1,\"cr\":0,\"addsBreakAtEnd\":false,\"removesSub\":false" +
                kNoRule + "}\n{\"path\":\"" + P("b.txt") +
                "\",\"wouldChange\":false,\"encoding\":\"ascii\",\"outcome\":\"unchanged\","
                "\"line\":null,\"lf\":0,\"cr\":0,\"addsBreakAtEnd\":false,\"removesSub\":false" +
                kNoRule + "}\n");
#else
  EXPECT_NE(result.out.find("\"wouldChange\":true"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"wouldChange\":false"), std::string::npos) << result.out;
#endif
}

// --check names the first line that a conversion would change, and what it
// would change there, as PATH:LINE: for editors and CI problem matchers.
TEST_F(CliTest, CheckSaysWhereAndWhat) {
  struct Case {
    std::vector<std::string> options;
    std::string content;
    int line;  // 0: nothing would change
    std::string said;
  };
  const Case cases[] = {
      {{}, "a\r\nb\r\nc\nd\n", 3, CheckFound(2, 0)},
      {{}, "a\r\nb\rc\r\n", 2, CheckFound(0, 1)},
      {{}, "a\r\nb\r", 2, CheckFound(0, 1)},
      {{}, "a\r\nb", 2, CheckFound(0, 0, true)},
      {{}, "a\nb", 1, CheckFound(1, 0, true)},
      {{}, "a\r\n\x1A", 2, CheckFound(0, 0, false, true)},
      {{}, "a\r\n\r\n", 0, ""},
      {{"--no-add-eol"}, "a\r\nb", 0, ""},
      {{"--no-add-eol"}, "a\r\nb\nc", 2, CheckFound(1, 0)},
      // A CR inside a line is no break under --keep-lone-cr, and not counted.
      {{"--keep-lone-cr"}, "a\r\nb\rc\r\n", 0, ""},
      {{"--keep-lone-cr"}, "a\rb\nc\rd\n", 1, CheckFound(2, 0)},
      // 漢字 LF in EUC-JP: a line break, unless the window program's rule
      // keeps the LF after 0xFA.
      {{"-c", "932"}, "\xB4\xC1\xBB\xFA\n", 1, CheckFound(1, 0)},
      {{"-c", "932", "--keep-lf-after-lead-byte"}, "\xB4\xC1\xBB\xFA\n", 1, CheckFound(0, 0, true)},
      // UTF-16LE: a CR LF b LF, counted in 16-bit units.
      {{},
       "\xFF\xFE"
       "a\0\r\0\n\0b\0\n\0"s,
       2,
       CheckFound(1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content) + " " + testing::PrintToString(c.options));
    WriteBytes(P("f.txt"), c.content);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--check", P("f.txt")});
    const ProgramResult text = RunConverter(args);
    EXPECT_EQ(text.exitCode, c.line ? 1 : 0) << text.err;
    EXPECT_EQ(text.out, c.line ? P("f.txt") + ":" + std::to_string(c.line) + ": " + c.said + "\n"
                               : std::string());
    args.insert(args.end() - 1, "--json");
    const ProgramResult json = RunConverter(args);
    const std::string line = c.line ? std::to_string(c.line) : "null";
    EXPECT_NE(json.out.find(",\"line\":" + line + ","), std::string::npos) << json.out;
    EXPECT_EQ(ReadBytes(P("f.txt")), c.content);
  }
}

// With --json every file named is a record: one that fails holds the
// message, as standard error tells it.
TEST_F(CliTest, JsonRecordsNameFailingFilesToo) {
  WriteBytes(P("a.txt"), "a\r\n");
  WriteBytes(P("e.txt"),
             "x\r\n\x1A"
             "b");
  MakeDir(P("d"));
  for (const char* mode : {"--check", "--info"}) {
    SCOPED_TRACE(mode);
    const ProgramResult result =
        RunConverter({mode, "--json", P("a.txt"), P("missing.txt"), P("e.txt"), P("d")});
    EXPECT_EQ(result.exitCode, 2);
    const bool check = std::string(mode) == "--check";
    // Data after the EOF character fails a check, not a description.
    EXPECT_EQ(result.err, Message(P("missing.txt"), SystemWords().fileNotFound) +
                              (check ? Message(P("e.txt"), SystemWords().dataAfterEnd) : "") +
                              Message(P("d"), SystemWords().folder));
    std::vector<std::string> records;
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      records.push_back(result.out.substr(at, end - at));
    }
    ASSERT_EQ(records.size(), 4u) << result.out;
    EXPECT_EQ(records[0].find("\"error\""), std::string::npos) << records[0];
    EXPECT_NE(records[2].find("\"outcome\":\"data-after-eof\""), std::string::npos);
    EXPECT_EQ(records[2].find("\"error\":") != std::string::npos, check) << records[2];
#ifndef _WIN32
    EXPECT_EQ(records[1], "{\"path\":\"" + P("missing.txt") + "\",\"error\":\"" +
                              SystemWords().fileNotFound + "\"}");
    EXPECT_EQ(records[3],
              "{\"path\":\"" + P("d") + "\",\"error\":\"" + SystemWords().folder + "\"}");
    if (check) {
      EXPECT_NE(records[2].find(",\"error\":\"" + SystemWords().dataAfterEnd + "\"}"),
                std::string::npos);
    }
#else
    // The messages' Japanese in UTF-8, full-width: ファ (E3 83 95 E3 82 A1) of
    // ファイルが見つかりません, and フォ (E3 83 95 E3 82 A9) of フォルダです.
    EXPECT_NE(records[1].find("\"error\":\"\xE3\x83\x95\xE3\x82\xA1"), std::string::npos)
        << records[1];
    EXPECT_NE(records[3].find("\"error\":\"\xE3\x83\x95\xE3\x82\xA9"), std::string::npos)
        << records[3];
#endif
  }
}

// The words of a --check line: only the counts that are not 0, and what
// else would change, in that order.
#ifndef _WIN32
TEST_F(CliTest, CheckLineShowsOnlyWhatIsThere) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\nc\n", "1: 3 lone LF"},
      {"a\rb\r\n", "1: 1 lone CR"},
      {"a\r\nb", "2: no line break at the end"},
      {"a\r\n\x1A", "2: EOF character (0x1A) at the end"},
      {"a\nb\rc", "1: 1 lone LF, 1 lone CR, no line break at the end"},
  };
  for (const auto& [content, said] : cases) {
    SCOPED_TRACE(testing::PrintToString(content));
    WriteBytes(P("f.txt"), content);
    EXPECT_EQ(RunConverter({"--check", P("f.txt")}).out, P("f.txt") + ":" + said + "\n");
  }
}
#endif

// --keep-lone-cr: a CR inside a line stays, as unix2dos and git leave it
// (Vim macros hold a literal ^M); every LF still becomes CR LF.
TEST_F(CliTest, KeepLoneCrLeavesACrInsideALine) {
  struct Case {
    std::vector<std::string> options;
    std::string in, out;
  };
  const Case cases[] = {
      {{"--keep-lone-cr"}, "a\rb\r\n", "a\rb\r\n"},
      {{"--keep-lone-cr"}, "a\rb\nc\r\r\n", "a\rb\r\nc\r\r\n"},
      {{"--keep-lone-cr"}, ":map x i^\r\x1B\n", ":map x i^\r\x1B\r\n"},
      {{}, "a\rb\r\n", "a\r\nb\r\n"},  // the default: every lone CR is a break
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in) + " " + testing::PrintToString(c.options));
    WriteBytes(P("f.txt"), c.in);
    std::vector<std::string> args = c.options;
    args.push_back(P("f.txt"));
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(P("f.txt")), c.out);
  }
}

// --no-add-eol: the last line keeps the ending it has, and a file whose only
// change would be that break is left as it is.
TEST_F(CliTest, NoAddEolKeepsTheLastLinesEnding) {
  struct Case {
    std::string in, out;
    bool written;
  };
  const Case cases[] = {
      {"a\r\nb", "a\r\nb", false},
      {"a\nb", "a\r\nb", true},
      {"a\r\nb\r", "a\r\nb\r\n", true},  // a lone CR is a break, and becomes CR LF
      {"a\r\nb\x1A", "a\r\nb", true},    // the EOF character still goes
      {"\xFF\xFE"
       "a\0"s,
       "\xFF\xFE"
       "a\0"s,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    WriteBytes(P("f.txt"), c.in);
    MakeOld(P("f.txt"));
    const FileState before = StateOf(P("f.txt"));
    EXPECT_EQ(RunConverter({"--no-add-eol", "--check", P("f.txt")}).exitCode, c.written ? 1 : 0);
    const ProgramResult result = RunConverter({"--no-add-eol", "-v", P("f.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(P("f.txt")), c.out);
    EXPECT_EQ(StateOf(P("f.txt")).modified == before.modified, !c.written);
#ifndef _WIN32
    EXPECT_EQ(result.err.find("a line break added"), std::string::npos) << result.err;
#endif
    EXPECT_EQ(RunConverter({"--no-add-eol", "--check", P("f.txt")}).exitCode, 0);
  }
}

struct InfoCase {
  std::string content;
  const char* fields;  // what --info prints before the name
  const char* json;    // the JSON object's fields after the path
};

TEST_F(CliTest, InfoDescribesEachFileAndChangesNothing) {
  const InfoCase cases[] = {
      {"a\r\nb\nc\rd", "1 1 1 no_eol no_sub no_nul no_bom 8 ascii",
       "\"crlf\":1,\"lf\":1,\"cr\":1,\"endsWithBreak\":false,\"sub\":false,\"nul\":false,"
       "\"size\":8,\"encoding\":\"ascii\",\"outcome\":\"converted\",\"bom\":false,\"line\":2"},
      {"", "0 0 0 eol no_sub no_nul no_bom 0 ascii",
       "\"crlf\":0,\"lf\":0,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":false,"
       "\"size\":0,\"encoding\":\"ascii\",\"outcome\":\"unchanged\",\"bom\":false,"
       "\"line\":null"},
      {"\xE6\x97\xA5\r\n\x1A", "1 0 0 eol sub no_nul no_bom 6 utf-8",  // 日 CR LF SUB
       "\"crlf\":1,\"lf\":0,\"cr\":0,\"endsWithBreak\":true,\"sub\":true,\"nul\":false,"
       "\"size\":6,\"encoding\":\"utf-8\",\"outcome\":\"converted\",\"bom\":false,\"line\":2"},
      {"\xEF\xBB\xBFx\r\n", "1 0 0 eol no_sub no_nul bom 6 utf-8",  // the UTF-8 mark, x CR LF
       "\"crlf\":1,\"lf\":0,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":false,"
       "\"size\":6,\"encoding\":\"utf-8\",\"outcome\":\"unchanged\",\"bom\":true,"
       "\"line\":null"},
      {std::string("\xFF\xFE"
                   "a\0\n\0",
                   6),
       "0 1 0 eol no_sub no_nul bom 6 utf-16le",
       "\"crlf\":0,\"lf\":1,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":false,"
       "\"size\":6,\"encoding\":\"utf-16le\",\"outcome\":\"converted\",\"bom\":true,"
       "\"line\":1"},
      {"\x93\xFA\n", "0 1 0 eol no_sub no_nul no_bom 3 shift-jis",  // 日 in Shift-JIS, LF
       "\"crlf\":0,\"lf\":1,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":false,"
       "\"size\":3,\"encoding\":\"shift-jis\",\"outcome\":\"converted\",\"bom\":false,"
       "\"line\":1"},
      {std::string("a\0\n", 3), "0 1 0 eol no_sub nul no_bom 3 binary",
       "\"crlf\":0,\"lf\":1,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":true,"
       "\"size\":3,\"encoding\":\"binary\",\"outcome\":\"binary\",\"bom\":false,\"line\":null"},
      // A UTF-16LE mark and an odd length: binary with no NUL, nothing counted.
      {"\xFF\xFE"
       "a\nb",
       "0 0 0 eol no_sub no_nul no_bom 5 binary",
       "\"crlf\":0,\"lf\":0,\"cr\":0,\"endsWithBreak\":true,\"sub\":false,\"nul\":false,"
       "\"size\":5,\"encoding\":\"binary\",\"outcome\":\"binary\",\"bom\":false,\"line\":null"},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.fields);
    WriteBytes(P("f.txt"), c.content);
    const ProgramResult text = RunConverter({"--codepage", "932", "--info", P("f.txt")});
    EXPECT_EQ(text.exitCode, 0);
    // The fields, with the runs of spaces that align them made single.
    std::string squeezed;
    for (const char ch : text.out.substr(0, text.out.size() - P("f.txt").size() - 1)) {
      if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
    }
    // No rule speaks: the default target.
    EXPECT_EQ(squeezed, std::string(c.fields) + " crlf - ");
    EXPECT_EQ(text.out.substr(text.out.size() - P("f.txt").size() - 1), P("f.txt") + "\n");
    const ProgramResult json = RunConverter({"--codepage", "932", "--info", "--json", P("f.txt")});
    EXPECT_EQ(json.exitCode, 0);
#ifndef _WIN32
    EXPECT_EQ(json.out, "{\"path\":\"" + P("f.txt") + "\"," + c.json + kNoRule + "}\n");
#else
    EXPECT_NE(json.out.find(std::string(c.json) + kNoRule + "}\n"), std::string::npos) << json.out;
#endif
    EXPECT_EQ(ReadBytes(P("f.txt")), c.content);
  }
}

// Each name reads back as exactly its bytes: the text output escapes so that
// the escaping can be undone, and JSON gives a name that is not UTF-8 its
// bytes in base64 beside a "path" that shows the bad bytes as U+FFFD.
TEST_F(CliTest, NamesInTheOutputReadBackExactly) {
  struct Case {
    std::string name;
    std::string text;  // in --check and in messages
    std::string json;  // the object's first fields
  };
  const Case cases[] = {
#ifndef _WIN32
      // A quote, a backslash before n, a newline.
      {"q\"b\\n\ne.txt", "q\"b\\\\n\\ne.txt", "\"path\":\"q\\\"b\\\\n\\ne.txt\""},
      {"back\\nslash", "back\\\\nslash", "\"path\":\"back\\\\nslash\""},
      {"back\nslash", "back\\nslash", "\"path\":\"back\\nslash\""},
      {"ctl\x01", "ctl\\x01", "\"path\":\"ctl\\u0001\""},
      // 0xFF alone is no UTF-8; U+00FF (y with diaeresis) is.
      {"\xFF.txt", "\xFF.txt", "\"path\":\"\xEF\xBF\xBD.txt\",\"pathBase64\":\"/y50eHQ=\""},
      {"\xC3\xBF.txt", "\xC3\xBF.txt", "\"path\":\"\xC3\xBF.txt\""},
      // 日 in UTF-8, then a byte that ends no character.
      {"\xE6\x97\xA5\xE6", "\xE6\x97\xA5\xE6",
       "\"path\":\"\xE6\x97\xA5\xEF\xBF\xBD\",\"pathBase64\":\"5pel5g==\""},
#else
      // Shift-JIS names in UTF-8; a backslash is a separator, and no name
      // holds a control byte, so nothing needs escaping in the text.
      {"\x93\xFA.txt", "\x93\xFA.txt", "\"path\":\"\xE6\x97\xA5.txt\""},  // 日.txt
      {"\x95\x5C.txt", "\x95\x5C.txt", "\"path\":\"\xE8\xA1\xA8.txt\""},  // 表.txt
      {"sub\\f.txt", "sub\\f.txt", "\"path\":\"sub\\\\f.txt\""},
#endif
  };
  MakeDir(P("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    WriteBytes(P(c.name), "a\n");
    ProgramRun run;
    run.workingFolder = dir.Path();
    run.args = {"--check", c.name};
    EXPECT_EQ(RunProgram(run).out, c.text + ":1: " + CheckFound(1, 0) + "\n");
    run.args = {"--check", "--json", c.name};
    const ProgramResult json = RunProgram(run);
    EXPECT_EQ(json.out.rfind("{" + c.json + ",\"wouldChange\":true,", 0), 0u) << json.out;
    run.args = {"-v", c.name};
    const ProgramResult verbose = RunProgram(run);
    EXPECT_EQ(verbose.err.rfind("lorvex-convert: " + c.text + ": ", 0), 0u) << verbose.err;
    EXPECT_EQ(ReadBytes(P(c.name)), "a\r\n");
  }
}

struct FilterCase {
  std::vector<std::string> options;
  std::string input;
  std::string output;
  int exitCode;
};

// Standard input to standard output, from a pipe (copied aside first, since
// the conversion may need to read it twice) or from a file.
TEST_F(CliTest, FilterConvertsStandardInput) {
  const std::string binary("a\0\nb", 4);
  const std::string oddUtf16 =
      "\xFF\xFE"
      "a\nb";  // a UTF-16LE mark, and 3 bytes after it
  const std::string bigLf = std::string(300000, 'x') + "\n";
  const FilterCase cases[] = {
      {{}, "a\nb", "a\r\nb\r\n", 0},
      {{"-"}, "a\r\rb\r\n", "a\r\n\r\nb\r\n", 0},
      {{}, "", "", 0},
      {{}, "ok\r\n", "ok\r\n", 0},
      {{}, bigLf + "\n", bigLf.substr(0, bigLf.size() - 1) + "\r\n\r\n", 0},
      {{}, binary, binary, 0},  // passed on as it came
      {{"-f"}, binary, std::string("a\0\r\nb\r\n", 7), 0},
      {{}, oddUtf16, oddUtf16, 0},
      {{"-f"},
       oddUtf16,
       "\xFF\xFE"
       "a\r\nb\r\n",
       0},
      {{},
       "a\n\x1A"
       "b",
       "a\n\x1A"
       "b",
       2},
      {{"--check"}, "a\r\nb\n", "-:2: " + CheckFound(1, 0) + "\n", 1},
      {{"--check"}, "a\r\n", "", 0},
      {{"--no-add-eol"}, "a\nb", "a\r\nb", 0},
      {{"--check", "--no-add-eol"}, "a\r\nb", "", 0},
      {{"--info"},
       "a\n",
       "      0       1       0  eol     no_sub no_nul no_bom            2  ascii      crlf  -  "
       "-\n",
       0},
      // Counted like a file: --info changes nothing and so fails on nothing.
      {{"--info"},
       "a\n\x1A"
       "b",
       "      0       1       0  eol     sub    no_nul no_bom            4  ascii      crlf  -  "
       "-\n",
       0},
  };
  for (const bool fromFile : {false, true}) {
    for (const FilterCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.options) + (fromFile ? " file " : " pipe ") +
                   std::to_string(c.input.size()));
      ProgramRun run;
      run.args = c.options;
      run.input = c.input;
      run.inputIsFile = fromFile;
      run.rawOutput = c.options.empty() || c.options[0] == "-" || c.options[0] == "-f" ||
                      c.options[0] == "--no-add-eol";
      const ProgramResult result = RunProgram(run);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
      EXPECT_TRUE(result.out == c.output) << testing::PrintToString(result.out.substr(0, 80));
    }
  }
}

}  // namespace
}  // namespace lorvex::test
