// The commands of the command-line host. Each returns the process exit code.
#pragma once

#include "hostdriver.h"

struct Command {
    const char *name;
    const char *arguments;  // shown in the usage text
    int minArgs;
    int maxArgs;
    int (*run)(const LoadedDriver &driver, int argc, char **argv);  // argv: the arguments
    const char *help;
};

int CommandName(const LoadedDriver &driver, int argc, char **argv);
int CommandInfo(const LoadedDriver &driver, int argc, char **argv);
int CommandExtract(const LoadedDriver &driver, int argc, char **argv);
int CommandCopy(const LoadedDriver &driver, int argc, char **argv);
int CommandMemCopy(const LoadedDriver &driver, int argc, char **argv);
int CommandFormats(const LoadedDriver &driver, int argc, char **argv);
