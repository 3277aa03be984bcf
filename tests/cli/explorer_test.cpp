// What a run does when Explorer started it, decided from the console alone.
#include "cli/explorer.h"

#include <gtest/gtest.h>

namespace lorvex::cli {
namespace {

struct Start {
  const char* what;
  bool consoleIsOwn, inputIsConsole, operands;
  bool showUsage, verbose, waitForKey;
  bool recursive, total;
};

TEST(StartKind, FollowsTheConsole) {
  const Start cases[] = {
      // A shell, a script or a build tool shares its console: nothing changes.
      {"from a shell", false, true, false, false, false, false, false, false},
      {"from a shell with names", false, true, true, false, false, false, false, false},
      {"piped from a shell", false, false, false, false, false, false, false, false},
      // Explorer: a double-click, then files dropped or sent to it; a
      // dropped folder is converted with what it holds.
      {"double-click", true, true, false, true, false, true, false, false},
      {"dropped files", true, true, true, false, true, true, true, true},
      // A program without a console that redirected the input: a console is
      // made for the run, but nothing waits and nothing more is said.
      {"own console, input redirected", true, false, false, false, false, false, false, false},
      {"own console, input redirected, names", true, false, true, false, false, false, false,
       false},
  };
  for (const Start& c : cases) {
    const StartKind kind = StartKindFor(c.consoleIsOwn, c.inputIsConsole, c.operands);
    EXPECT_EQ(kind.showUsage, c.showUsage) << c.what;
    EXPECT_EQ(kind.verbose, c.verbose) << c.what;
    EXPECT_EQ(kind.waitForKey, c.waitForKey) << c.what;
    EXPECT_EQ(kind.recursive, c.recursive) << c.what;
    EXPECT_EQ(kind.total, c.total) << c.what;
  }
}

}  // namespace
}  // namespace lorvex::cli
