// kavgif: the command-line host of the GIF driver.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "os/console.h"
#include "host/hostdoc.h"
#include "commands/helptext.h"
#include "files/localname.h"
#include "os/showntext.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "os/wildcards.h"

namespace {

// "--name=value" or "--name", and "-xvalue" for a one-letter option that
// takes a value ("-j4" as "-j 4"): the option of the command it names, or
// null.
const CommandOption *FindOption(const Command &command, const char *arg, const char **inlineValue) {
    *inlineValue = nullptr;
    const char *equals = std::strchr(arg, '=');
    const size_t length = equals ? static_cast<size_t>(equals - arg) : std::strlen(arg);
    for (const CommandOption &option : command.options) {
        if (option.alias && std::strcmp(option.alias, arg) == 0) return &option;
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

// Returns the exit code for wrong usage, so that callers can report and leave in one statement.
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

// The operand names of the usage ("IN", "PAGE", "OUT"; "FILE" of "FILE...").
std::vector<std::string> OperandNames(const Command &command) {
    std::vector<std::string> names;
    std::string word;
    bool optionValue = false;  // the word after an option in the usage ("-o OUT") is its value
    for (const char *c = command.operands;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0) word.resize(word.size() - 3);
            const bool option = !word.empty() && word[0] == '-';
            if (!word.empty() && !option && !optionValue) names.push_back(word);
            optionValue = option;
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return names;
}

// What is wrong with the number of operands, in words: "missing OUT after
// anim.gif x.png", "no FILE given", "one operand too many: 'z'".
std::string OperandCountProblem(const Command &command, const std::vector<const char *> &operands) {
    const std::vector<std::string> names = OperandNames(command);
    const size_t n = operands.size();
    if (n > command.maxOperands) {
        if (command.maxOperands == 0) return "takes no operands, not '" + ShownName(operands[0]) + "'";
        const size_t extra = n - command.maxOperands;
        return (extra == 1 ? std::string("one operand too many: '") : std::to_string(extra) + " operands too many: '") +
               ShownName(operands[command.maxOperands]) + "'" + (extra == 1 ? "" : "...");
    }
    std::string missing;
    for (size_t k = n; k < command.minOperands && k < names.size(); ++k) {
        missing += (missing.empty() ? "" : k + 1 == command.minOperands ? " and " : ", ") + names[k];
    }
    if (n == 0) return "no " + missing + " given";
    std::string given;
    for (const char *operand : operands) given += " " + ShownName(operand);
    return "missing " + missing + " after" + given;
}

// Every operand the command reads (not OUT, not a URL or a "mem:" name)
// that holds a wildcard, in place of the files it matches: on Windows,
// whose shells leave that to the program (wildcards.h).
void ExpandInputWildcards(const Command &command, Arguments &args) {
    std::vector<const char *> operands;
    for (size_t k = 0; k < args.operands.size(); ++k) {
        const char *operand = args.operands[k];
        if (static_cast<int>(k) == command.output || !IsLocalFileName(operand)) {
            operands.push_back(operand);
            continue;
        }
        std::vector<std::string> names = ExpandWildcards(operand);
        if (names.size() == 1 && names[0] == operand) {
            operands.push_back(operand);
            continue;
        }
        for (std::string &name : names) {
            args.names.push_back(std::move(name));
            operands.push_back(args.names.back().c_str());
        }
    }
    args.operands = std::move(operands);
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
    ExpandInputWildcards(command, args);
    const size_t n = args.operands.size();
    if (n < command.minOperands || n > command.maxOperands) return UsageError(command, OperandCountProblem(command, args.operands));
    std::vector<const char *> outputs;
    if (command.output >= 0) outputs.push_back(args.operands[static_cast<size_t>(command.output)]);
    for (size_t i = 0; i < args.given.size(); ++i) {
        const char *name = args.given[i]->name;
        if (std::strcmp(name, "-o") == 0 || std::strcmp(name, "--output") == 0) outputs.push_back(args.values[i]);
    }
    for (const char *out : outputs) {
        if (const char *reason = UnwritableReason(out)) {
            return UsageError(command, "cannot write " + ShownName(out) + ": " + reason +
                                           "; the tool writes local files and standard output (-)");
        }
        // A GIF, PNG or LZW bytes are no text to show: shown on a terminal
        // they would scramble it.
        if (std::strcmp(out, "-") == 0 && WritesToConsole(stdout)) {
            return UsageError(command, "standard output is a terminal: give an output file");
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
        const std::string problem = argc == 1 ? "no command '" + ShownName(argv[0]) + "'" : "name one command";
        std::fprintf(stderr, "kavgif: help: %s\n", problem.c_str());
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

// The last value given wins: "-j 2 -j 4" yields "4". Null means that the option was not given or
// is a flag, so Has is the test for flags.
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
