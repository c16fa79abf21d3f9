// The commands of the command-line host and what the command line gave them.
// Each command returns the process exit code: 0 done, 1 failed, 2 wrong usage.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "loader/hostdriver.h"

// An option a command takes: a flag, or one followed by its value.
struct CommandOption {
    const char *name;   // "--json"
    const char *value;  // what follows it in the usage ("URL"), or null for a flag
    const char *help;
    const char *alias = nullptr;  // a one-letter flag for the same ("-q"), or null
};

// The command line after the command's name, its options taken out.
struct Arguments {
    std::vector<const char *> operands;
    std::vector<const CommandOption *> given;  // in order, a flag as often as given
    std::vector<const char *> values;          // beside `given`: its value, or null
    std::deque<std::string> names;             // the operands a wildcard stood for, which `operands` point into

    bool Has(const char *option) const;
    // The value of the option's last appearance; null when it was not given.
    const char *Value(const char *option) const;
};

struct Command {
    const char *name;
    const char *operands;  // shown in the usage
    size_t minOperands;
    size_t maxOperands;  // Unlimited for a list
    int (*run)(const LoadedDriver &driver, const Arguments &args);
    const char *summary;  // one line for the command list
    std::string details;  // what `help COMMAND` adds; may be empty
    std::vector<CommandOption> options;
    // Which operand names the file the command writes; -1: none.
    int output = -1;
};
constexpr size_t Unlimited = static_cast<size_t>(-1);

// Every command, in the order the help lists them.
const std::vector<Command> &AllCommands();
// The command of that name, or null.
const Command *FindCommand(const char *name);

int CommandName(const LoadedDriver &driver, const Arguments &args);
int CommandInfo(const LoadedDriver &driver, const Arguments &args);
int CommandExtract(const LoadedDriver &driver, const Arguments &args);
int CommandCopy(const LoadedDriver &driver, const Arguments &args);
int CommandMemCopy(const LoadedDriver &driver, const Arguments &args);
int CommandFormats(const LoadedDriver &driver, const Arguments &args);
int CommandExport(const LoadedDriver &driver, const Arguments &args);
int CommandImport(const LoadedDriver &driver, const Arguments &args);
int CommandRepair(const LoadedDriver &driver, const Arguments &args);

// What copy does, its report going to `report` (null: none): the exit code.
// `openAs`, where given, is the name the driver opens for `in`, which the
// messages name and whose blocks are looked at.
int CopyDocument(const LoadedDriver &driver, const char *in, const char *out, FILE *report,
                 const char *openAs = nullptr);
