// Every text that explains the commands (commands.h holds them): the usage, `--help`,
// `help COMMAND` and `--version`. The man page is made from `--help` and
// `--version`, so this is the one description of the command line.
#pragma once

#include <cstdio>

#include "commands/commands.h"

void PrintUsage(FILE *out);                                 // the short form
void PrintHelp(FILE *out);                                  // every command and option
void PrintCommandUsage(FILE *out, const Command &command);  // one line
void PrintCommandHelp(FILE *out, const Command &command);
// The tool's version, the driver's display name, interface and library;
// the exit code (1 when the driver cannot be loaded).
int PrintVersion();
