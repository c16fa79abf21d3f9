// The program's entry and its console: main (wmain on Windows) hands the
// command line to ToolMain as the tool's narrow text (nametext.h), and the
// text the tool prints reaches a console as that console shows it.
// console_posix.cpp and console_win32.cpp.
//
// On Windows the tool's text is UTF-8. Redirected to a file or a pipe, it
// goes out as those bytes, which every program that reads the output as
// UTF-8 takes as they are, whatever the code page. A console would take
// bytes in its code page and turn every name outside it into question
// marks, so a stream that is a console is relayed instead: its bytes go
// through a pipe to a thread that writes them as UTF-16 with WriteConsoleW,
// which shows every name the console's fonts have, and leaves the
// console's code page as the user set it. Where standard output and
// standard error are both consoles they share one relay, so that their
// lines keep their order. On POSIX the bytes go out as they are.
#pragma once

#include <cstdio>

// The tool itself: `argv` as the tool's narrow text; the exit code.
int ToolMain(int argc, char **argv);

// Whether what the tool writes to `stream` (stdout or stderr) ends on a
// console or terminal, also when it goes there through the relay above.
bool WritesToConsole(FILE *stream);
