// Standard output that fails, standard streams closed at the start, and an
// input file that is also the output file: each is told, and fails the run.
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "cli/cli_fixture.h"

namespace lorvex::test {
namespace {

constexpr const char* kChanging = "a\nb";  // what every mode has to tell of

struct Mode {
  const char* name;
  std::vector<std::string> args;  // "F" stands for a file that would change
  bool inputIsFile = false;
};

// Every way the program writes to standard output.
const std::vector<Mode>& Modes() {
  static const std::vector<Mode> modes = {
      {"filter from a pipe", {}},
      {"filter from a file", {"-"}, true},
      {"--check", {"--check", "F"}},
      {"--check --json", {"--check", "--json", "F"}},
      {"--check on standard input", {"--check", "-"}},
      {"--info", {"--info", "F"}},
      {"--info --json", {"--info", "--json", "F"}},
      {"--info on standard input", {"--info"}, true},
      {"--help", {"--help"}},
      {"--version", {"--version"}},
  };
  return modes;
}

class StreamsTest : public CliTest {
 protected:
  ProgramRun RunOf(const Mode& mode) {
    WriteBytes(P("f.txt"), kChanging);
    ProgramRun run;
    for (const std::string& arg : mode.args) run.args.push_back(arg == "F" ? P("f.txt") : arg);
    run.input = kChanging;
    run.inputIsFile = mode.inputIsFile;
    return run;
  }

  // The one message that tells of `path`: on Windows with the code's own
  // text, which these tests do not spell out.
  static void ExpectMessage(const ProgramResult& result, const std::string& path,
                            const std::string& words) {
    EXPECT_EQ(result.exitCode, 2);
#ifdef _WIN32
    (void)words;
    const std::string start = Message(path, "");
    EXPECT_EQ(result.err.rfind(start.substr(0, start.size() - 1), 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
#else
    EXPECT_EQ(result.err, Message(path, words));
#endif
  }
  static void ExpectOutputFailure(const ProgramResult& result, const std::string& words) {
    ExpectMessage(result, SystemWords().standardOutput, words);
  }
};

TEST_F(StreamsTest, EveryModeFailsWhenStandardOutputCannotBeWritten) {
  struct Case {
    Output output;
    std::string Words::*words;
  };
  const Case cases[] = {
      {Output::Full, &Words::outputFull},
      {Output::Closed, &Words::outputClosed},
  };
  for (const Case& c : cases) {
    for (const Mode& mode : Modes()) {
      SCOPED_TRACE(std::string(mode.name) + (c.output == Output::Full ? ", full" : ", closed"));
      ProgramRun run = RunOf(mode);
      run.output = c.output;
      const ProgramResult result = RunProgram(run);
      ExpectOutputFailure(result, SystemWords().*c.words);
      EXPECT_EQ(ReadBytes(P("f.txt")), kChanging);
      EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
    }
  }
}

// Nothing to write needs no standard output: a closed one is no failure then,
// as it is none for other careful tools.
TEST_F(StreamsTest, ARunThatWritesNothingDoesNotNeedStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string content;
    std::string after;
  };
  const std::string binary("bin\0\n", 5);
  const Case cases[] = {
      {{"--check"}, "a\r\n", "a\r\n"},
      {{}, kChanging, "a\r\nb\r\n"},
      {{"-q"}, binary, binary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    WriteBytes(P("f.txt"), c.content);
    ProgramRun run;
    run.args = c.args;
    run.args.push_back(P("f.txt"));
    run.output = Output::Closed;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(P("f.txt")), c.after);
  }
}

// A reader that has gone: where SIGPIPE ends the program, as it ends any
// filter; where it is ignored (and on Windows), the write fails and is told.
TEST_F(StreamsTest, APipeWithoutReaderIsNoSuccess) {
  for (const Mode& mode : {Modes()[0], Modes()[2], Modes()[8]}) {
    for (const bool ignored : {false, true}) {
      SCOPED_TRACE(std::string(mode.name) + (ignored ? ", SIGPIPE ignored" : ""));
      ProgramRun run = RunOf(mode);
      run.output = Output::PipeWithoutReader;
      run.sigpipeIgnored = ignored;
      const ProgramResult result = RunProgram(run);
#ifndef _WIN32
      if (!ignored) {
        EXPECT_EQ(result.signal, SIGPIPE);
        continue;
      }
#endif
      ExpectOutputFailure(result, SystemWords().brokenPipe);
    }
  }
}

// `lorvex-convert < f >> f` would read its own output and grow the file
// until the disk is full; cat refuses it the same way. --check and --info
// read the input whole before they write a line, and may.
TEST_F(StreamsTest, AnInputFileThatIsAlsoTheOutputFileIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string after;  // the file
    int exitCode;
    std::string err;
  };
  // What --check says of the input, which it reads whole before it writes.
  const std::string kCheckLine = "-:1: " + CheckFound(1, 0, true);
  const Case cases[] = {
      {{}, kChanging, 2, Message("-", SystemWords().inputIsOutput)},
      {{"-"}, kChanging, 2, Message("-", SystemWords().inputIsOutput)},
      {{"-f"}, kChanging, 2, Message("-", SystemWords().inputIsOutput)},
      {{"--check"}, std::string(kChanging) + kCheckLine + "\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ProgramRun run;
    run.args = c.args;
    run.input = kChanging;
    run.inputIsFile = true;
    run.output = Output::AppendToInput;
    run.rawOutput = true;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
#ifdef _WIN32
    // The --check line ends in CR LF there.
    EXPECT_EQ(result.out, c.exitCode == 1 ? std::string(kChanging) + kCheckLine + "\r\n" : c.after);
#else
    EXPECT_EQ(result.out, c.after);
#endif
  }
}

TEST_F(StreamsTest, AClosedStandardInputIsNoEmptyInput) {
  const Mode namesFromInput = {"--files0-from -", {"--files0-from", "-"}};
  for (const Mode& mode : {Modes()[0], Modes()[4], Modes()[7], namesFromInput}) {
    SCOPED_TRACE(mode.name);
    ProgramRun run = RunOf(mode);
    run.inputIsFile = false;
    run.inputClosed = true;
    const ProgramResult result = RunProgram(run);
    ExpectMessage(result, "-", SystemWords().outputClosed);
    EXPECT_EQ(result.out, "");
  }
}

#ifndef _WIN32
// With standard streams closed, the program's first files would take their
// numbers: what it writes to standard output or error, or reads as its
// input, would then be a file of its own. The conversion must see none of it.
TEST_F(StreamsTest, ClosedStandardStreamsNeverBecomeFilesOfTheProgram) {
  struct Case {
    const char* name;
    bool in, out, err;
  };
  const Case cases[] = {
      {"all closed", true, true, true},
      {"standard error closed", false, false, true},
      {"standard output closed", false, true, false},
      {"standard input closed", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(P("a.txt"), "a\n");
    WriteBytes(P("b.txt"), "b\r\n");
    WriteBytes(P("c.txt"),
               "c\x1A"
               "x");  // fails: data after SUB
    ProgramRun run;
    run.args = {"-v", P("a.txt"), P("b.txt"), P("c.txt")};
    run.inputClosed = c.in;
    run.output = c.out ? Output::Closed : Output::File;
    run.errorClosed = c.err;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(ReadBytes(P("a.txt")), "a\r\n");
    EXPECT_EQ(ReadBytes(P("b.txt")), "b\r\n");
    EXPECT_EQ(ReadBytes(P("c.txt")),
              "c\x1A"
              "x");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}
#endif

}  // namespace
}  // namespace lorvex::test
