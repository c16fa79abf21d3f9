// Text the tool prints in its messages and in info's text report, made so
// that it stays on its line and shows what it holds: names and comments
// alike.
#pragma once

#include <string>

// The text as the tool shows it: UTF-8 as it is; a line break, a
// carriage return and a tab as \n, \r and \t; every other control byte
// (C0, DEL, and the C1 controls of UTF-8) and every byte that is no UTF-8
// as \xHH; the characters of `alsoEscaped` preceded by a backslash (a
// comment in quotes escapes its quotes and backslashes; a name does not,
// its backslashes being Windows' separators).
std::string ShownText(const std::string &text, const char *alsoEscaped);

// A name (a file's, a URL, an operand) as ShownText shows it.
std::string ShownName(const std::string &name);
