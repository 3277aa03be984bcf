// Runs the lorvex-convert program as a script would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scratch.h"

namespace lorvex {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// What one run left behind: the exit code as Run decodes it for the platform, and the bytes the
// program wrote to standard error.
struct Outcome {
  int exitCode;
  std::string stderrText;
};

class CliTest : public ::testing::Test {
 protected:
  // `args` is already quoted for the shell.
  Outcome Run(const std::string& args, [[maybe_unused]] const std::string& environment = "") {
    const std::string err = dir / "stderr.out";
#ifdef _WIN32
    // The outer pair of quotes is for cmd.exe, which strips the first and last quote of such a
    // line; without it the quotes around the program's path would be lost. `environment` has no
    // effect here.
    const std::string command =
        "\"\"" + test::FromHostPath(LORVEX_CONVERT_PATH) + "\" " + args + " 2>\"" + err + "\"\"";
    const int status = std::system(command.c_str());
    const int code = status;
#else
    // `environment` is a shell assignment such as LC_ALL=C.UTF-8 put before the program, so it
    // holds for this one command and not for the test process.
    const std::string command =
        environment + " '" LORVEX_CONVERT_PATH "' " + args + " 2>'" + err + "'";
    const int status = std::system(command.c_str());
    // The status is in wait() form, so the exit code has to be extracted; -1 matches no code that
    // a case expects.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    // Read before the removal below, which leaves the scratch folder with the case's own files.
    Outcome outcome{code, ReadBytes(err)};
    std::remove(err.c_str());
    return outcome;
  }
  std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

  test::ScratchDir dir;
};

TEST_F(CliTest, ConvertsEveryNamedFile) {
  WriteBytes(dir / "a.txt", "a\nb\n");
  // A lone CR and no break at the end: the CR becomes CR LF and another CR LF is added after y.
  WriteBytes(dir / "b.txt", "x\ry");
  const Outcome outcome = Run(Quoted(dir / "a.txt") + " " + Quoted(dir / "b.txt"));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stderrText, "");
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "a\r\nb\r\n");
  EXPECT_EQ(ReadBytes(dir / "b.txt"), "x\r\ny\r\n");
}

TEST_F(CliTest, FailuresAreReportedAndTheRestIsStillConverted) {
  test::MakeDir(dir / "folder");
  WriteBytes(dir / "good.txt", "g\n");
  // The literal is split because \x would take the b as one more hex digit.
  WriteBytes(dir / "sub.txt",
             "a\x1A"
             "b");
  // The good file comes last, so its conversion shows that three failures before it do not end the
  // run.
  const Outcome outcome = Run(Quoted(dir / "missing.txt") + " " + Quoted(dir / "folder") + " " +
                              Quoted(dir / "sub.txt") + " " + Quoted(dir / "good.txt"));
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(ReadBytes(dir / "good.txt"), "g\r\n");
  EXPECT_EQ(ReadBytes(dir / "sub.txt"),
            "a\x1A"
            "b");
#ifndef _WIN32
  EXPECT_EQ(outcome.stderrText,
            "lorvex-convert: " + (dir / "missing.txt") +
                ": File not found (code 2)\n"
                "lorvex-convert: " +
                (dir / "folder") +
                ": File access denied (code 5)\n"
                "lorvex-convert: " +
                (dir / "sub.txt") +
                ": data follows the EOF character (0x1A); the file was not converted\n");
#else
  // ﾌｧｲﾙが見つかりません, then ﾌｧｲﾙへのｱｸｾｽが拒否されました
  EXPECT_NE(outcome.stderrText.find(
                ": \xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
                " (code 2)"),
            std::string::npos)
      << outcome.stderrText;
  EXPECT_NE(outcome.stderrText.find(" (code 5)"), std::string::npos) << outcome.stderrText;
#endif
}

TEST_F(CliTest, CodePageDecidesWhetherAnLfCanBeATrailByte) {
  WriteBytes(dir / "j.txt", "\x82\n");  // lead byte 0x82, then an LF that is its second half
  WriteBytes(dir / "n.txt", "\x82\n");
  EXPECT_EQ(Run("--codepage 932 " + Quoted(dir / "j.txt")).exitCode, 0);
  EXPECT_EQ(Run("--codepage none " + Quoted(dir / "n.txt")).exitCode, 0);
  // Under 932 the two bytes are one character, so the file has no line break and gets CR LF at its
  // end; with none, the LF itself is the break and gains a CR.
  EXPECT_EQ(ReadBytes(dir / "j.txt"), "\x82\n\r\n");
  EXPECT_EQ(ReadBytes(dir / "n.txt"), "\x82\r\n");
}

TEST_F(CliTest, UsageErrorsExitWith2AndTouchNothing) {
  // The lone LF would become CR LF if the file were converted despite the error.
  WriteBytes(dir / "a.txt", "a\n");
  EXPECT_EQ(Run("--codepage 1252 " + Quoted(dir / "a.txt")).exitCode, 2);
  EXPECT_EQ(Run("").exitCode, 2);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "a\n");
}

#ifndef _WIN32
// No --codepage is given, so the locale decides, and the result is that of --codepage none.
TEST_F(CliTest, WithoutAShiftJisLocaleNoByteIsALeadByte) {
  WriteBytes(dir / "a.txt", "\x82\n");
  EXPECT_EQ(Run(Quoted(dir / "a.txt"), "LC_ALL=C.UTF-8").exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "\x82\r\n");
}
#endif

}  // namespace
}  // namespace lorvex
