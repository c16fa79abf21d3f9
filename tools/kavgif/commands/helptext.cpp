/*
 * Builds help output from the command table that AllCommands() returns, so a command or option
 * added there shows up in the usage, the full help and the command's own help alike. Text reaches
 * the stream through one word wrapper; items with a term go through PrintItem, which hands the
 * wrapper the indented term as the start of the first line. The usage lines and headings are
 * printed directly, unwrapped. Only the version output loads the driver; the rest needs no more
 * than the tables compiled in.
 */
#include "commands/helptext.h"

#include <cstring>
#include <string>

#include "loader/entrytypes.h"
#include "pictures/pixelbudget.h"
#include "platform/platform.h"
#include "version.h"

namespace {

constexpr const char *UsageForms =
    "Usage: kavgif COMMAND [OPTION]... [ARGUMENT]...\n"
    "  or:  kavgif help [COMMAND]\n"
    "  or:  kavgif --help | --version\n";

constexpr size_t LineWidth = 79;
// The wrapper wants two blanks after a term, so with items indented by 2 a term of up to 14
// characters stays beside its text here, and one of up to 24 at CommandColumn.
constexpr size_t TextColumn = 18;  // where the text beside a term starts
constexpr size_t CommandColumn = 28;  // the same in the list of commands, whose terms are longer

// Prints text as lines of at most LineWidth columns, each indented. The
// first line starts with `lead`, padded to the indent, when it fits there.
void PrintWrapped(FILE *out, const std::string &text, size_t indent, std::string lead = "") {
    // The lead already holds its own indent, and two columns must stay free after it. At indent 28
    // a lead of 26 characters still fits; one of 27 gets a line of its own and the text starts
    // below it.
    if (!lead.empty() && lead.size() + 2 > indent) {
        std::fprintf(out, "%s\n", lead.c_str());
        lead.clear();
    }
    // This only pads, never cuts, as a lead too long for the indent was cleared above. It is
    // printed with the first piece of text, so a fitting lead with empty text prints nothing.
    lead.resize(indent, ' ');
    size_t at = 0;
    while (at < text.size()) {
        // The indent must stay below LineWidth, as the subtraction is unsigned. At indent 18 it
        // leaves 61 characters for text, counted in bytes.
        const size_t room = LineWidth - indent;
        size_t end = text.size();
        if (end - at > room) {
            // The search starts at the character just past the room, so a line that fills it
            // exactly still breaks at the space that follows. A word longer than the room has no
            // space to break at: it is kept whole, runs over the width and ends at the next space
            // or the end of the text. Either way the loop moves forward.
            end = text.rfind(' ', at + room);
            if (end == std::string::npos || end <= at) end = text.find(' ', at + room);
            if (end == std::string::npos) end = text.size();
        }
        std::fprintf(out, "%s%s\n", lead.c_str(), text.substr(at, end - at).c_str());
        lead.assign(indent, ' ');
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
}

// "--base URL"
std::string OptionForm(const CommandOption &option) {
    // A null value marks an option that takes none, shown by its name alone.
    return option.value ? std::string(option.name) + " " + option.value : option.name;
}

// Aliases are left out here; PrintOptions shows them. The operands must be a string, empty for a
// command without any, as the first character is read unchecked.
std::string UsageLine(const Command &command) {
    std::string line = std::string("kavgif ") + command.name;
    for (const CommandOption &option : command.options) line += " [" + OptionForm(option) + "]";
    if (*command.operands) line += std::string(" ") + command.operands;
    return line;
}

// A term and its text: beside the term when there is room, else below it.
void PrintItem(FILE *out, size_t indent, const std::string &term, const std::string &text, size_t column) {
    // The indent goes into the lead so that the wrapper's test for room counts it too.
    PrintWrapped(out, text, column, std::string(indent, ' ') + term);
}

void PrintOptions(FILE *out, const Command &command, size_t indent) {
    for (const CommandOption &option : command.options) {
        const std::string form = option.alias ? std::string(option.alias) + ", " + OptionForm(option) : OptionForm(option);
        PrintItem(out, indent, form, option.help, TextColumn);
    }
}

}  // namespace

void PrintUsage(FILE *out) {
    std::fprintf(out, "%sCommands:", UsageForms);
    for (const Command &c : AllCommands()) std::fprintf(out, " %s", c.name);
    std::fprintf(out, "\n");
}

void PrintHelp(FILE *out) {
    std::fprintf(out, "%s", UsageForms);
    PrintWrapped(out,
                 "Reads and writes GIF files through the kavgif GIF file-format driver, which it loads and "
                 "calls as the imaging toolkit's host library does.",
                 0);
    std::fprintf(out, "\nCommands:\n");
    for (const Command &c : AllCommands()) {
        const std::string form = std::string(c.name) + (*c.operands ? " " : "") + c.operands;
        // A command with options shows just [OPTION]... in this list; the options themselves
        // follow in a section for each such command.
        PrintItem(out, 2, c.options.empty() ? form : std::string(c.name) + " [OPTION]... " + c.operands,
                  std::string(c.summary) + (c.details.empty() ? "" : " ") + c.details, CommandColumn);
    }
    for (const Command &c : AllCommands()) {
        if (c.options.empty()) continue;
        std::fprintf(out, "\nOptions of %s:\n", c.name);
        PrintOptions(out, c, 2);
    }
    std::fprintf(out, "\n");
    PrintWrapped(out,
                 "A FILE or IN of - is standard input, read into memory and served to the driver by an "
                 "in-memory I/O table; an OUT of - is standard output, which must not be a terminal. An OUT "
                 "that is a \"mem:\" name (an object of the memory I/O library, which lives in the tool's "
                 "process and ends with it) or a URL (http:, https:, ftp:, file:) is refused before anything "
                 "is done. -- ends the options, so that a file whose name begins with - can be named. The "
                 "Windows tool expands * and ? in the last part of a name it reads (not OUT) to the files "
                 "they match, sorted, as its shells do not; a pattern that matches nothing is taken as a name.",
                 0);
    // The sections in the order help2man makes the man page of them: a
    // paragraph headed "Exit status:" is a part of the description, then
    // come "Options:", "Environment:" and "Examples:", each a section of
    // its own; an item's text starts no less than 20 columns in where the
    // item stands alone on its line, or help2man runs it into the one
    // before.
    std::fprintf(out, "\nExit status:\n");
    PrintItem(out, 2, "0", "done", 6);
    PrintItem(out, 2, "1", "the driver, the system or a file refused: the reason is on standard error", 6);
    PrintItem(out, 2, "2", "wrong usage: the usage is on standard error", 6);
    std::fprintf(out, "\nOptions:\n");
    // At 12 columns with its indent, this term fits before TextColumn, so it does not stand alone
    // on its line and the 20-column rule above is kept.
    PrintItem(out, 2, "-h, --help", "show this text and exit; after a command, the help of that command", TextColumn);
    PrintItem(out, 2, "--version",
              "show the tool's version, the driver's display name, interface version and library, and exit",
              TextColumn);
    std::fprintf(out, "\nEnvironment:\n");
    PrintItem(out, 2, "KAVGIF_DRIVER",
              "the driver library to load; by default the tool loads the one installed with it (in ../lib "
              "beside the program on Linux, in the program's own folder on Windows) or, in a build tree, "
              "the one beside it",
              CommandColumn);
    PrintItem(out, 2, PixelBudgetVariable, PixelBudgetHelp(), CommandColumn);
    // Defaults and upper limits come from the table itself, so the help follows a change made
    // there.
    for (const platform::TransferLimitVariable *v : platform::TransferLimitVariables) {
        PrintItem(out, 2, v->variable,
                  std::string(v->meaning) + " (network names; default " + std::to_string(v->fallback) +
                      ", at most " + std::to_string(v->most) + ")",
                  CommandColumn);
    }
#if !defined(_WIN32)
    // Read by the Linux network service only: the Windows tool's help,
    // which its zip's README.txt holds, does not name them.
    PrintItem(out, 2, "CURL_CA_BUNDLE",
              "the certificate authorities https sources are checked against, instead of the system's",
              CommandColumn);
    PrintItem(out, 2, "TMPDIR", "where the private folder of network downloads is made (default /tmp)", CommandColumn);
#endif
    std::fprintf(out, "\nExamples:\n");
    PrintItem(out, 2, "kavgif info anim.gif", "a line of the file, a line of each frame", CommandColumn);
    PrintItem(out, 2, "kavgif info -v anim.gif", "every tag the driver reports, with its meaning", CommandColumn);
    // With its indent this example takes 34 columns, so its text goes on the next line, 28 columns
    // in.
    PrintItem(out, 2, "kavgif export anim.gif 2 two.png", "frame 2 as a palette PNG", CommandColumn);
    PrintItem(out, 2, "kavgif export -q anim.gif all pages", "every frame to pages/page-001.png, ...", CommandColumn);
    PrintItem(out, 2, "kavgif import out.gif a.png b.png", "a GIF of two frames", CommandColumn);
    PrintItem(out, 2, "kavgif copy in.gif - > out.gif", "a copy through the driver, to standard output", CommandColumn);
}

void PrintCommandUsage(FILE *out, const Command &command) {
    std::fprintf(out, "Usage: %s\n", UsageLine(command).c_str());
}

// Unlike the full help, which runs summary and details together, this puts the options between
// them.
void PrintCommandHelp(FILE *out, const Command &command) {
    PrintCommandUsage(out, command);
    PrintWrapped(out, command.summary, 0);
    if (!command.options.empty()) {
        std::fprintf(out, "\nOptions:\n");
        PrintOptions(out, command, 2);
    }
    if (!command.details.empty()) {
        std::fprintf(out, "\n");
        PrintWrapped(out, command.details, 0);
    }
}

int PrintVersion() {
    // Printed before the driver is loaded, so the tool's own version appears even when loading
    // fails.
    std::printf("kavgif %s\n", KAVGIF_VERSION_TEXT);
    LoadedDriver driver;
    if (!LoadDriver(driver)) return 1;
    // Zeroed, so that the name prints as empty if the driver writes nothing into it.
    char name[512] = {};
    driver.Entry<GetNameProc>(SlotGetName)(name);
    std::printf("driver: %s, interface version %d\ndriver library: %s\n", name, driver.interfaceVersion,
                driver.path.c_str());
    // Comes after the last use of the driver: the name call needs it loaded, and the line above
    // reads its fields.
    UnloadDriver(driver);
    return 0;
}
