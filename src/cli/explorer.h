// lorvex-convert started from Explorer: a double-click, files dropped on it,
// or Send to. Explorer gives it a console of its own, which closes the moment
// the program ends, and a user who expects to read what happened.
#pragma once

namespace lorvex::cli {

struct StartKind {
  bool showUsage = false;   // instead of waiting, unseen, for standard input
  bool verbose = false;     // a line for each file, as -v gives
  bool recursive = false;   // a dropped folder is converted with what it holds
  bool total = false;       // a line with the count of files at the end
  bool waitForKey = false;  // before the console closes
};

// `consoleIsOwn`: no other process shares the console (see ConsoleIsOwn).
// `inputIsConsole`: standard input is that console. Explorer gives it; a
// program without a console of its own that starts this one with its input
// redirected gets a new console too, and wants neither a pause nor lines it
// did not ask for.
// `operands`: names were given.
constexpr StartKind StartKindFor(bool consoleIsOwn, bool inputIsConsole, bool operands) noexcept {
  StartKind kind;
  if (!consoleIsOwn || !inputIsConsole) return kind;
  kind.showUsage = !operands;
  kind.verbose = operands;
  kind.recursive = operands;
  kind.total = operands;
  kind.waitForKey = true;
  return kind;
}

}  // namespace lorvex::cli
