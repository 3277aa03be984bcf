// lorvex-convert on named files: what is converted, what is left alone and
// why, and the exit status.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

TEST_F(CliTest, ConvertsEveryNamedFileInPlace) {
  WriteBytes(P("a.txt"), "a\nb\n");
  WriteBytes(P("b.txt"), "x\ry");
  const ProgramResult result = RunConverter({P("a.txt"), P("b.txt")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, Summary(2));
  EXPECT_EQ(ReadBytes(P("a.txt")), "a\r\nb\r\n");
  EXPECT_EQ(ReadBytes(P("b.txt")), "x\r\ny\r\n");
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

struct BadOperand {
  const char* name;
  const char* content;  // nullptr: no such file; "/": a folder
  std::string Words::*text;
};

// Each failing operand is told, the good ones around it are still converted,
// and the status says that something failed.
TEST_F(CliTest, AFailingOperandDoesNotStopTheOthers) {
  const BadOperand cases[] = {
      {"missing.txt", nullptr, &Words::fileNotFound},
      {"folder", "/", &Words::folder},
      {"after-eof.txt",
       "a\x1A"
       "b",
       &Words::dataAfterEnd},  // SUB, then data
  };
  for (const BadOperand& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(P("before.txt"), "1\n");
    WriteBytes(P("after.txt"), "2\n");
    if (c.content && std::string(c.content) == "/") {
      MakeDir(P(c.name));
    } else if (c.content) {
      WriteBytes(P(c.name), c.content);
    }
    const ProgramResult result = RunConverter({P("before.txt"), P(c.name), P("after.txt")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, Message(P(c.name), SystemWords().*c.text) + Summary(2, 0, 0, 1));
    EXPECT_EQ(ReadBytes(P("before.txt")), "1\r\n");
    EXPECT_EQ(ReadBytes(P("after.txt")), "2\r\n");
    if (c.content && std::string(c.content) != "/") {
      EXPECT_EQ(ReadBytes(P(c.name)), c.content);
    }
  }
}

// A file that the conversion would leave as it is keeps its identity and
// time: nothing is written, so make and git see no change.
TEST_F(CliTest, FilesThatNeedNoChangeAreNotWritten) {
  const std::string cases[] = {
      "",
      "a\r\nb\r\n",
      "\xEF\xBB\xBF\xE6\x97\xA5\r\n",  // UTF-8 mark and 日, CR LF
      "\xFF\xFE"
      "a\0\r\0\n\0",                 // UTF-16LE "a" CR LF
      std::string("bin\0ary\n", 8),  // binary: left alone
      "a\x1A"
      "b\n",  // data after the EOF character
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(testing::PrintToString(content));
    WriteBytes(P("f.txt"), content);
    MakeOld(P("f.txt"));
    const FileState before = StateOf(P("f.txt"));
    RunConverter({P("f.txt")});
    const FileState after = StateOf(P("f.txt"));
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_EQ(ReadBytes(P("f.txt")), content);
  }
}

// The text before the first change goes out from the buffer it was read
// into. A file that ends where the first read ends, with its one change the
// line break added at its end, must not be written from a buffer that the
// reading has given up since (the first read is 16 KiB, the next ones larger).
TEST_F(CliTest, TheUnchangedTextBeforeAnAddedFinalBreakIsWrittenWhole) {
  for (const std::size_t size : {16383u, 16384u, 16385u, 16384u + 262144u}) {
    SCOPED_TRACE(size);
    std::string text;
    while (text.size() + 40 < size) {
      text += "line " + std::to_string(text.size()) + "\r\n";
    }
    text.append(size - text.size(), 'x');  // the last line, without a break
    WriteBytes(P("f.txt"), text);
    const ProgramResult result = RunConverter({"-j", "1", P("f.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ReadBytes(P("f.txt")) == text + "\r\n") << "the text was not kept";
  }
}

TEST_F(CliTest, KeepDateKeepsTheModificationTime) {
  struct Case {
    std::vector<std::string> options;
    bool old;
  };
  for (const Case& c : {Case{{"-k"}, true}, Case{{"--keep-date"}, true}, Case{{}, false}}) {
    WriteBytes(P("f.txt"), "a\n");
    MakeOld(P("f.txt"));
    std::vector<std::string> args = c.options;
    args.push_back(P("f.txt"));
    EXPECT_EQ(RunConverter(args).exitCode, 0);
    EXPECT_EQ(ReadBytes(P("f.txt")), "a\r\n");
    // MakeOld dates the file to 1975.
    EXPECT_EQ(StateOf(P("f.txt")).modified < 200000000, c.old);
  }
}

// Binary: a NUL byte, or a UTF-16 byte-order mark on a file of odd length,
// whose last byte 16-bit units cannot take. Forced, either is code-page text.
TEST_F(CliTest, BinaryFilesAreConvertedOnlyWhenForced) {
  const std::string binary("a\0\nb\n", 5);
  const std::string oddUtf16 =
      "\xFE\xFF"
      "a\nb";  // a UTF-16BE mark, and 3 bytes after it
  struct Case {
    std::string content;
    std::vector<std::string> options;
    std::string result;
    std::string err;
  };
  const Case cases[] = {
      {binary, {}, binary, Message(P("b.bin"), SystemWords().binary)},
      {binary, {"-q"}, binary, ""},
      {binary, {"--force"}, std::string("a\0\r\nb\r\n", 7), ""},
      {binary, {"-f"}, std::string("a\0\r\nb\r\n", 7), ""},
      {oddUtf16, {}, oddUtf16, Message(P("b.bin"), SystemWords().oddUtf16)},
      {oddUtf16, {"-q"}, oddUtf16, ""},
      {oddUtf16,
       {"-f"},
       "\xFE\xFF"
       "a\r\nb\r\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content) + testing::PrintToString(c.options));
    WriteBytes(P("b.bin"), c.content);
    std::vector<std::string> args = c.options;
    args.push_back(P("b.bin"));
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadBytes(P("b.bin")), c.result);
  }
}

// Lead byte 0x82, then an LF: only the window program's rule under 932 keeps
// the LF as a second byte.
TEST_F(CliTest, TheCodePageMattersOnlyToTheWindowProgramsRule) {
  struct Case {
    std::vector<std::string> options;
    std::string result;
  };
  const Case cases[] = {
      {{"--codepage", "932", "--keep-lf-after-lead-byte"}, "\x82\n\r\n"},
      {{"-c", "932", "--keep-lf-after-lead-byte"}, "\x82\n\r\n"},
      {{"--codepage", "none", "--keep-lf-after-lead-byte"}, "\x82\r\n"},
      {{"--codepage", "932"}, "\x82\r\n"},
      {{"-c", "none"}, "\x82\r\n"},
  };
  for (const Case& c : cases) {
    WriteBytes(P("j.txt"), "\x82\n");
    std::vector<std::string> args = c.options;
    args.push_back(P("j.txt"));
    EXPECT_EQ(RunConverter(args).exitCode, 0);
    EXPECT_EQ(ReadBytes(P("j.txt")), c.result) << testing::PrintToString(c.options);
  }
}

#ifndef _WIN32
TEST_F(CliTest, WithoutAShiftJisLocaleNoByteIsALeadByte) {
  struct Case {
    const char* locale;
    std::string result;
  };
  for (const Case& c : {Case{"LC_ALL=C.UTF-8", "\x82\r\n"}, Case{"LC_ALL=C", "\x82\r\n"}}) {
    WriteBytes(P("a.txt"), "\x82\n");
    ProgramRun run;
    run.args = {"--keep-lf-after-lead-byte", P("a.txt")};
    run.environment = {c.locale};
    EXPECT_EQ(RunProgram(run).exitCode, 0);
    EXPECT_EQ(ReadBytes(P("a.txt")), c.result) << c.locale;
  }
}
#endif

TEST_F(CliTest, UsageErrorsExitWith2AndTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--codepage", "1252"},
      {"--json"},
      {"--check", "--info"},
      {"-q", "-v"},
      {"--no-such-option"},
      {"-"},
      {"-Z"},
      {"--lock-timeout", "abc"},
      {"-j", "0"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    WriteBytes(P("a.txt"), "a\n");
    std::vector<std::string> args = options;
    args.push_back(P("a.txt"));
    const ProgramResult result = RunConverter(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err, "");
    EXPECT_EQ(ReadBytes(P("a.txt")), "a\n");
  }
}

// "--" ends the options, so a file may begin with a dash.
TEST_F(CliTest, DoubleDashEndsTheOptions) {
  WriteBytes(P("-v.txt"), "a\n");
  ProgramRun run;
  run.workingFolder = dir.Path();
  run.args = {"-v.txt"};
  EXPECT_EQ(RunProgram(run).exitCode, 2);
  EXPECT_EQ(ReadBytes(P("-v.txt")), "a\n");
  run.args = {"--", "-v.txt"};
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(P("-v.txt")), "a\r\n");
}

TEST_F(CliTest, VerboseTellsWhatChangedForEachFile) {
  WriteBytes(P("a.txt"), "a\nb\rc");
  WriteBytes(P("b.txt"), "ok\r\n");
  WriteBytes(P("c.txt"), "x\r\n\x1A");
  WriteBytes(P("d.txt"), "");
  WriteBytes(P("e.txt"), "a\nb\n");
  const ProgramResult result =
      RunConverter({"-v", P("a.txt"), P("b.txt"), P("c.txt"), P("d.txt"), P("e.txt")});
  EXPECT_EQ(result.exitCode, 0);
#ifndef _WIN32
  EXPECT_EQ(
      result.err,
      Message(P("a.txt"),
              "converted (ascii); 1 LF and 1 CR became CR LF; a line break added at the end") +
          Message(P("b.txt"), "already CR LF; not written") +
          Message(P("c.txt"), "converted (ascii); the EOF character (0x1A) at the end removed") +
          Message(P("d.txt"), "empty; not written") +
          Message(P("e.txt"), "converted (ascii); 2 LF became CR LF") + Summary(3, 2));
#else
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 6)
      << result.err;  // and the summary
#endif
}

// A binary file whose signature names its kind is told by that kind, and
// never offered --force: converting it would ruin it.
TEST_F(CliTest, BinaryFilesAreNamedByTheirSignature) {
  const std::string tar = std::string(257, 'a') +
                          std::string(
                              "ustar\0"
                              "00",
                              8) +
                          "\n\n";
  struct Case {
    const char* kind;  // as the English message names it
    std::string bytes;
  };
  const Case cases[] = {
      {"PNG image", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
      {"GIF image", std::string("GIF89a\1\0\1\0\0\n", 12)},
      {"JPEG image", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\n", 13)},
      {"PDF document", std::string("%PDF-1.7\n\0\n", 11)},
      {"zip archive", std::string("PK\3\4\x14\0\0\0\n", 9)},
      {"gzip compressed data", std::string("\x1F\x8B\x08\0\0\0\0\0\n", 9)},
      {"xz compressed data", std::string("\xFD"
                                         "7zXZ\0\0\n",
                                         8)},
      {"7z archive", std::string("7z\xBC\xAF\x27\x1C\0\4\n", 9)},
      {"ELF executable", std::string("\x7F"
                                     "ELF\2\1\1\0\n",
                                     9)},
      {"Windows executable", std::string("MZ\x90\0\3\0\0\0\n", 9)},
      {"tar archive", tar + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    WriteBytes(P("f.bin"), c.bytes);
    const ProgramResult result = RunConverter({P("f.bin")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(P("f.bin")), c.bytes);
#ifndef _WIN32
    EXPECT_EQ(result.err,
              Message(P("f.bin"), std::string("binary (") + c.kind + "); not converted"));
#else
    const std::string format(c.kind, std::string(c.kind).find(' '));
    EXPECT_NE(result.err.find(" (" + format + " "), std::string::npos) << result.err;
#endif
    EXPECT_EQ(result.err.find("--force"), std::string::npos) << result.err;
  }
  // Without a signature known, a NUL byte still makes it binary, and --force
  // is offered.
  WriteBytes(P("f.bin"), std::string("PNG\0\n", 5));
  EXPECT_EQ(RunConverter({P("f.bin")}).err, Message(P("f.bin"), SystemWords().binary));
}

}  // namespace
}  // namespace lorvex::test
