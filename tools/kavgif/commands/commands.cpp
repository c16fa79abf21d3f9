// The command table: each command's name, operands, options, the function
// that runs it and the words of its help (helptext.cpp formats them).
#include <cstring>
#include <string>

#include "abi/entrytable.h"
#include "commands/commands.h"
#include "commands/reduceoptions.h"

namespace {

// The pages a document holds, as the help says them.
const std::string Pages = std::to_string(KavMaxPages);

// Local files are read through a read buffer and written through a write
// buffer, by the tool's own I/O table; --direct leaves the
// driver's built-in table, one system call per transfer, for comparison.
// The new file of a replace is the tool's own either way.
const CommandOption DirectOption = {
    "--direct", nullptr,
    "use the driver's own file operations (one system call per transfer) instead of the tool's "
    "buffered reads and writes (a new output file is still written through the tool's own descriptor)"};

// Every command that writes a file takes it.
const CommandOption FollowLinksOption = {
    "--follow-links", nullptr,
    "follow a link on the way to OUT (OUT itself, or a folder on its path) that belongs to a user other "
    "than this one and root (on Windows: a symbolic link or junction owned by neither this user nor "
    "SYSTEM, Administrators or TrustedInstaller); without it such a link is refused, and nothing is "
    "written"};

const std::vector<Command> Commands = {
    {"name", "", 0, 0, CommandName, "Print the driver's display name and interface version.", "", {}},
    {"formats", "", 0, 0, CommandFormats,
     "Print the sub-formats the driver writes, their compressions and the tag defaults of each.", "", {}},
    {"info", "FILE...", 1, Unlimited, CommandInfo,
     "Print what the driver reports of each GIF file: its version, logical screen, loop count, comment, "
     "page count and, for every page, every tag with its meaning beside the number: size, colours, "
     "place on the screen, and the transparent index, delay, disposal and user input flag of the "
     "image's graphic control block (none without one).",
     "FILE is a local name, a file:// URL, an http:, https: or ftp: URL, a \"mem:\" name, or - for "
     "standard input. Several files are described in turn, each headed by its name. A file the driver "
     "refuses gets the driver's error code and its meaning, and the system's reason when a local file "
     "cannot be opened; the other files are still described and the exit status is 1.",
     {{"--json", nullptr,
       "print one JSON document: an object for one file, an array of objects for several; a refused "
       "file has an \"error\" object with its \"code\" and \"message\"; \"loopCount\", \"comment\" and "
       "a page's \"transparentIndex\", \"delay\", \"disposal\" and \"userInput\" are null where the "
       "file does not give them"},
      {"--base", "URL", "the base location that relative FILE names are resolved against"},
      DirectOption}},
    {"extract", "FILE PAGE OUT", 3, 3, CommandExtract,
     "Write a page's LZW bytes, as the driver hands them to a host (without the sub-block framing), "
     "to OUT.",
     "FILE - reads standard input; OUT - writes to standard output, and the message goes to standard "
     "error. PAGE counts from 1.",
     {DirectOption, FollowLinksOption}, 2},
    {"copy", "IN OUT", 2, 2, CommandCopy,
     "Write every page of IN, its tags and LZW bytes, through the driver as the new file OUT.",
     "IN - reads standard input; OUT - writes the copy to standard output, and the message goes to "
     "standard error. Interlaced sources are refused. The copy carries each page's size, bits per "
     "sample, photometric interpretation, colour map, LZW data, place on the screen and graphic control "
     "(transparent index, delay, disposal, user input), and the file's loop count, background index, "
     "aspect byte and comments (as one comment block after the screen). Its screen is the original's, "
     "grown where a page reaches past it. It does not carry plain text blocks or other application blocks, and the driver indexes "
     "at most 256 images; copy says so once on standard error. The copy is made page by page, so memory "
     "does not grow with the file, unless OUT is IN itself: then every page is read before the file is "
     "made again.",
     {DirectOption, FollowLinksOption}, 1},
    {"memcopy", "IN OUT", 2, 2, CommandMemCopy,
     "Copy as copy does, with both documents held as \"mem:\" objects of the memory I/O library.",
     "IN's bytes are put in memory, copied there through the driver's \"mem:\" route, and the copy is "
     "taken out to OUT. IN and OUT may be -, as for copy.",
     {FollowLinksOption}, 1},
    {"export", "IN PAGE OUT", 3, 3, CommandExport,
     "Write page PAGE of IN as the PNG file OUT, decoded by the host's LZW codec: a palette PNG of the "
     "page's colour map and its indexes, exact; with PAGE all, every page to OUT/page-001.png, "
     "page-002.png, ...",
     "PAGE counts from 1. The palette holds the colour map's entries, 2^bits of them, and the indexes "
     "are written at the page's bits per sample (1, 2, 4 or 8; 3 is written as 4, 5 to 7 as 8). A page "
     "without a colour map is a grey PNG of the levels its photometric value says (0 white is zero, 1 "
     "black is zero, otherwise the index itself). A palette PNG marks the page's transparent index "
     "fully transparent (tRNS); grey and RGB PNGs carry no transparency. Rows are written as they decode, so memory does not "
     "grow with the page, except that an interlaced page is held as its indexes, one byte a pixel. OUT, "
     "a directory for all, is made if missing. A page whose data is short or damaged is written as far "
     "as it decodes, the rest in colour 0; it is named, and the exit status is 1. IN - reads standard "
     "input; OUT - writes one page's PNG to standard output.",
     {{"--rgb", nullptr, "write 8-bit RGB PNGs of the colours instead of palette or grey PNGs"},
      {"--composite", nullptr,
       "write the logical screen as a viewer shows it after the page (with all, after each page): "
       "every page from the first drawn at its place over what the pages before it and their "
       "disposals left, its transparent pixels letting the screen show through, as an 8-bit RGBA PNG "
       "of the screen's size. The screen starts as the first page's colour 0, or see-through where "
       "that page has a transparent index; \"restore the background\" fills with the page's "
       "transparent colour, see-through, else with the background index in the page's colours; "
       "pixels are see-through (alpha 0) only when the first page has a transparent index, as Pillow "
       "shows the frames. Pages are read and drawn one after the other (-j does not apply); takes no "
       "--rgb"},
      {"--level", "N",
       "deflate level, 0 (stored, fastest) to 9 (smallest, slowest); the default 2 is fast and near the "
       "smallest for palette pictures"},
      {"-j", "N",
       "with all, decode and compress N pages at a time on N threads (default: the processors it may run on); "
       "pages are still read, written and reported in page order, the files the same as with -j 1, "
       "and each page in flight is held whole in memory: no more of them than KAVGIF_PIXEL_BUDGET "
       "holds together"},
      FollowLinksOption}, 2},
    {"repair", "IN OUT", 2, 2, CommandRepair,
     "Write the whole images of a GIF file that breaks (cut short, its trailer missing, a block that "
     "does not parse), byte for byte as they stand in IN, as the GIF file OUT.",
     "OUT holds IN's bytes up to the end of its last whole image, then a trailer; repair says how many "
     "images it kept and at which byte IN broke. A whole IN is written unchanged. info, export, extract "
     "and copy name a file that breaks, show or carry its whole images, and exit with 1. IN is a local "
     "file (not a FIFO, whose bytes can be read once) or - for standard input; OUT - writes to standard output, and the message goes to standard "
     "error.",
     {FollowLinksOption}, 1},
    {"import", "OUT IN...", 2, Unlimited, CommandImport,
     "Write each image IN (PNG, Netpbm, or any other image stb_image reads but Radiance HDR) as one page of the "
     "new GIF file OUT, through the driver: its exact colours as the palette, the fewest bits that hold them, its size as "
     "the page size.",
     "A palette PNG (bit depth 1, 2, 4 or 8, not interlaced) keeps its palette, in its order, and its "
     "indexes, so export then import gives back the page; any other image's colours are numbered in the "
     "order they first appear. A palette PNG's fully transparent entry (tRNS) becomes the page's "
     "transparent index. An image of more than 256 colours gets 256 chosen for it (in Oklab, weighted by "
     "how often each comes) and dithered to them (--dither); its pixels fully transparent, or less opaque "
     "than --alpha-threshold, take the page's transparent index. A palette PNG whose pixels use a "
     "partly transparent entry, or several fully transparent entries, is refused; more than 256 images are refused, as the driver indexes 256 pages. Every image is read before "
     "OUT is made: a refused one leaves no file. IN - reads standard input; OUT - writes the GIF to "
     "standard output.",
     {{"--delay", "N", "give every page a graphic control block of a delay of N hundredths of a second "
                       "(0 to 65535)"},
      {"--loop", "N", "write a loop block: the animation loops N times, 0 for ever (0 to 65535)"},
      DitherOption, AlphaThresholdOption, FollowLinksOption}, 0},
};

}  // namespace

const std::vector<Command> &AllCommands() { return Commands; }

const Command *FindCommand(const char *name) {
    for (const Command &c : AllCommands()) {
        if (std::strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}
