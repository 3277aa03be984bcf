// The console a Windows program may own, and text for a person on the
// standard streams. On POSIX a terminal takes the program's bytes as they are
// and is never the program's own, so most of this does nothing there.
#pragma once

#include <string>
#include <string_view>

namespace lorvex::replace {

// What a line of standard output is: text for a person, in the program's
// language and with names in it, or a record for programs (JSON), which is
// UTF-8 wherever it goes.
enum class TextForm { Shown, Record };

// Whether the console is this process's alone: Explorer made it for the
// program (a double-click, a drop, Send to) and closes it when the program
// ends. False without a console and on POSIX.
bool ConsoleIsOwn();

// Whether standard input is a console, where a key can be waited for.
bool StandardInputIsConsole();

// Waits until a key is pressed on the console of standard input.
void WaitForKey();

// Text (UTF-8, names WTF-8) in the ANSI code page's bytes: a character the
// code page cannot write becomes "<U+XXXX>", which no Windows name can hold,
// never a question mark that looks like part of the name. Lines end in CR LF.
std::string AnsiCodePageText(std::string_view text);

}  // namespace lorvex::replace
