// kavgif: the command-line host of the GIF driver.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "commands/commands.h"
#include "os/console.h"
#include "host/hostdoc.h"
#include "commands/helptext.h"
#include "files/localname.h"
#include "os/showntext.h"
#include "files/partfile.h"

namespace {

// "--name=value" or "--name", and "-xvalue" for a one-letter option that
// takes a value ("-j4" as "-j 4"): the option of the command it names, or
// null.
const CommandOption *FindOption(const Command &command, const char *arg, const char **inlineValue) {
    *inlineValue = nullptr;
    const char *equals = std::strchr(arg, '=');
    const size_t length = equals ? static_cast<size_t>(equals - arg) : std::strlen(arg);
    for (const CommandOption &option : command.options) {
        if (std::strlen(option.name) != length || std::strncmp(option.name, arg, length) != 0) continue;
        if (equals && !option.value) return nullptr;  // a flag takes no value
        if (equals) *inlineValue = equals + 1;
        return &option;
    }
    if (arg[1] == '-' || arg[1] == '\0' || arg[2] == '\0') return nullptr;
    for (const CommandOption &option : command.options) {
        if (option.value && std::strlen(option.name) == 2 && std::strncmp(option.name, arg, 2) == 0) {
            *inlineValue = arg + 2;
            return &option;
        }
    }
    return nullptr;
}

int UsageError(const Command &command, const std::string &message) {
    std::fprintf(stderr, "kavgif: %s: %s\n", command.name, message.c_str());
    PrintCommandUsage(stderr, command);
    return 2;
}

// Why the tool does not write a file of that name, or null where it does:
// a "mem:" object would end with the process before anyone could read it.
const char *UnwritableReason(const char *name) {
    if (NamesMemoryObject(name)) {
        return "a \"mem:\" object lives in the tool's own memory and is gone when it exits";
    }
    if (NamesNetworkSource(name)) return "a network URL is read only";
    if (localname::BeginsWith(name, "file:", true)) return "the driver reads a file: URL but creates no file by one";
    return nullptr;
}

// Splits the command's arguments into options and operands: 0, or 2 after
// the usage was shown; -1 when the command's help was asked for and shown.
int ParseArguments(const Command &command, int argc, char **argv, Arguments &args) {
    bool optionsEnd = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        // "-" alone names standard input or output; "--" ends the options.
        if (optionsEnd || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            args.operands.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            PrintCommandHelp(stdout, command);
            return -1;
        }
        const char *value = nullptr;
        const CommandOption *option = FindOption(command, arg, &value);
        if (!option) return UsageError(command, "unknown option '" + ShownName(arg) + "'");
        if (option->value && !value) {
            if (i + 1 == argc) return UsageError(command, std::string(option->name) + " needs " + option->value);
            value = argv[++i];
        }
        args.given.push_back(option);
        args.values.push_back(value);
    }
    const size_t n = args.operands.size();
    if (n < command.minOperands || n > command.maxOperands) {
        PrintCommandUsage(stderr, command);
        return 2;
    }
    if (command.output >= 0) {
        const char *out = args.operands[static_cast<size_t>(command.output)];
        if (const char *reason = UnwritableReason(out)) {
            return UsageError(command, "cannot write " + ShownName(out) + ": " + reason +
                                           "; the tool writes local files and standard output (-)");
        }
    }
    return 0;
}

// kavgif help [COMMAND]
int Help(int argc, char **argv) {
    if (argc == 0) {
        PrintHelp(stdout);
        return 0;
    }
    const Command *command = argc == 1 ? FindCommand(argv[0]) : nullptr;
    if (!command) {
        std::fprintf(stderr, "kavgif: help: %s\n", argc == 1 ? "no such command" : "name one command");
        PrintUsage(stderr);
        return 2;
    }
    PrintCommandHelp(stdout, *command);
    return 0;
}

}  // namespace

bool Arguments::Has(const char *option) const {
    for (const CommandOption *o : given) {
        if (std::strcmp(o->name, option) == 0) return true;
    }
    return false;
}

const char *Arguments::Value(const char *option) const {
    const char *value = nullptr;
    for (size_t i = 0; i < given.size(); ++i) {
        if (std::strcmp(given[i]->name, option) == 0 && values[i]) value = values[i];
    }
    return value;
}

int ToolMain(int argc, char **argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const char *first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        PrintHelp(stdout);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) return PrintVersion();
    if (std::strcmp(first, "help") == 0) return Help(argc - 2, argv + 2);
    const Command *command = FindCommand(first);
    if (!command) {
        std::fprintf(stderr, "kavgif: unknown %s '%s'\n", first[0] == '-' ? "option" : "command",
                     ShownName(first).c_str());
        PrintUsage(stderr);
        return 2;
    }
    Arguments args;
    const int parsed = ParseArguments(*command, argc - 2, argv + 2, args);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    UseFileTable(!args.Has("--direct"));
    FollowOthersLinks(args.Has("--follow-links"));
    LoadedDriver driver;
    if (!LoadDriver(driver)) return 1;
    int rc = 1;
    try {
        rc = command->run(driver, args);
    } catch (const std::bad_alloc &) {
        // A file too large to hold: the tool keeps whole files in memory.
        std::fprintf(stderr, "kavgif: %s: out of memory\n", command->name);
    }
    UnloadDriver(driver);
    return rc;
}
