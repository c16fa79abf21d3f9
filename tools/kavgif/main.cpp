// kavgif: the command-line host of the GIF driver.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace {

constexpr Command Commands[] = {
    {"name", "", 0, 0, CommandName, "print the driver's display name and interface version"},
    {"formats", "", 0, 0, CommandFormats, "print the writable sub-formats and their tag defaults"},
    {"info", "[--base URL] FILE", 1, 3, CommandInfo,
     "print what the driver reports of a GIF file or URL (FILE relative to URL with --base), or why it refuses it"},
    {"extract", "FILE PAGE OUT", 3, 3, CommandExtract, "write a page's LZW bytes, unframed, to OUT"},
    {"copy", "IN OUT", 2, 2, CommandCopy, "write every page of IN through the driver as the new file OUT"},
    {"memcopy", "IN OUT", 2, 2, CommandMemCopy, "copy as copy does, with both documents held as \"mem:\" objects"},
};

void PrintUsage(FILE *out) {
    std::fprintf(out, "usage: kavgif COMMAND [ARGS]\n\ncommands:\n");
    for (const Command &c : Commands) {
        const std::string usage = std::string(c.name) + " " + c.arguments;
        std::fprintf(out, "  %-28s %s\n", usage.c_str(), c.help);
    }
    std::fprintf(out, "  %-28s %s\n", "--help", "show this text");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    for (const Command &c : Commands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        const int nargs = argc - 2;
        if (nargs < c.minArgs || nargs > c.maxArgs) {
            std::fprintf(stderr, "usage: kavgif %s %s\n", c.name, c.arguments);
            return 2;
        }
        LoadedDriver driver;
        if (!LoadDriver(driver)) return 1;
        const int rc = c.run(driver, nargs, argv + 2);
        UnloadDriver(driver);
        return rc;
    }
    std::fprintf(stderr, "kavgif: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
