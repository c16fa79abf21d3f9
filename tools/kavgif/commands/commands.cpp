// The command table: each command's name, operands, options, the function
// that runs it and the words of its help (helptext.cpp formats them).
#include <cstring>
#include <string>

#include "abi/entrytable.h"
#include "commands/commands.h"
#include "commands/reduceoptions.h"

namespace {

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

// edit and join name the file they write with an option, as the inputs
// of join are a list.
const CommandOption OutputShort = {"-o", "OUT", "the file to write (- for standard output); it may be an input"};
// The long spelling is a row of its own, since the alias of CommandOption is for one-letter flags.
// Both rows have OUT as their value word, so each is followed by a file name, and both stand in
// the lists of edit and join; a command that listed just one would not offer the other. Has and
// Value take one option name at a time, so a reader of the options has to look for both. import
// spells out a pair with other help words, because there -o is required and OUT may not be one of
// the inputs, while here it may.
const CommandOption OutputLong = {"--output", "OUT", "the same as -o"};

// The row of edit in Commands copies this list, so it has to be defined above that table: vectors
// in one source file are built in the order they are defined, and a table placed first would copy
// a list not yet built. In each entry a null second field makes a flag, as for --no-loop, and a
// word such as N makes an option followed by its value; taking one for the other would turn a
// value into an operand or swallow an operand. The help words state ranges and an order of work
// (--drop after --frames), so a change to how edit reads its options belongs here too.
const std::vector<CommandOption> EditOptions = {
    OutputShort, OutputLong,
    {"--frames", "LIST",
     "the frames to keep, in this order: numbers and ranges from 1 (3, 1-10, 5- to the last, 10-1 backwards), "
     "a frame as often as named; reverse turns round the frames listed before it, or all of them when it comes "
     "first"},
    {"--drop", "LIST", "leave out these frames (numbers and ranges, as in IN), after --frames"},
    {"--delay", "LIST",
     "N gives every frame a delay of N hundredths of a second (0 to 65535), FRAMES:N (3:10, 2-5:0) the frames "
     "of those numbers in IN; comma separated (one N at most), a later item over an earlier one; a frame "
     "without a graphic control block gets one"},
    {"--loop", "N", "loop N times, 0 for ever (0 to 65535)"},
    {"--no-loop", nullptr, "write no loop block: the animation plays once"},
    {"--comment", "TEXT", "the file's comment (at most 65535 bytes)"},
    {"--no-comment", nullptr, "write no comment"},
    {"--crop", "X,Y,WxH",
     "keep the box of W x H pixels at X,Y of the screen (also written WxH+X+Y), cut at the screen's edges; the "
     "screen becomes the box; a frame wholly outside it becomes one transparent pixel that keeps its time"},
    {"--flip", "h|v", "mirror every frame left to right (h) or top to bottom (v), on the screen"},
    {"--rotate", "90|180|270", "turn the screen and its frames clockwise"},
    {"--resize", "WxH",
     "scale the screen to W x H, each frame with it, by nearest neighbour (the indexes are kept); Wx_ or _xH "
     "keeps the screen's shape"},
    FollowLinksOption};

// Rows are filled by position: name, operands, least and most operands, function, summary,
// details, options, output operand. A member added in the middle of Command would shift the values
// after it. The functions rely on the counts: CommandMemCopy reads operands 0 and 1 without
// looking at how many there are, so its row says 2, 2. The last value counts operands from 0: in
// FILE PAGE OUT it is 2, in IN OUT it is 1. Rows without it get -1: they write no file or, as
// edit, join and import do, name it with -o.
const std::vector<Command> Commands = {
    {"name", "", 0, 0, CommandName, "Print the driver's display name and interface version.", "", {}},
    {"formats", "", 0, 0, CommandFormats,
     "Print the sub-formats the driver writes, their compressions and the tag defaults of each.", "", {}},
    {"info", "FILE...", 1, Unlimited, CommandInfo,
     "Print each GIF file at a glance: a line of its version, screen, frames, total delay, loop and "
     "size in bytes, then a line a frame of its size, place, delay, disposal, transparency, colour "
     "table and interlacing.",
     "FILE is a local name, a file:// URL, an http:, https: or ftp: URL, a \"mem:\" name, or - for "
     "standard input. Several files are described in turn, each line of one starting with its name. "
     "Frame N is the PAGE N of export and extract. A frame's table is local where its colours are not "
     "the global table's. The size is shown for local files and standard input. A file that breaks, "
     "or holds more images than the driver indexes, is noted on standard error. A file the driver "
     "refuses gets the driver's error code and its meaning, and the system's reason when a local file "
     "cannot be opened; the other files are still described and the exit status is 1.",
     {{"--verbose", nullptr,
       "print every tag the driver reports, with its meaning beside the number: the version, the "
       "logical screen's fields, loop count, comment, page count and, for every page, size, colours, "
       "place, the values the driver always sets, and the transparent index, delay, disposal and user "
       "input flag of the image's graphic control block (none without one)", "-v"},
      {"--json", nullptr,
       "print one JSON document: an object for one file, an array of objects for several; a refused "
       "file has an \"error\" object with its \"code\" and \"message\"; \"loopCount\", \"comment\" and "
       "a page's \"transparentIndex\", \"delay\", \"disposal\" and \"userInput\" are null where the "
       "file does not give them; \"totalDelay\" is the sum of the delays in hundredths of a second, "
       "\"fileSize\" the bytes (null where unknown), and each page says \"interlaced\" and "
       "\"localColorTable\""},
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
     "standard error. The copy carries every image of IN, interlaced ones as they are, with its size, "
     "place, colour table (its own entries, local or global, sort flag), LZW code size and data and "
     "graphic control, the header's version, screen, colour resolution and global table, and every "
     "extension block (application, plain text, comment, unknown labels) in its place: the copy is IN's "
     "bytes but for the framing of data sub-blocks and anything after the trailer. Its screen is the "
     "original's, grown where a page reaches past it. The copy is made page by page, so memory "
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
     "PAGE counts from 1. The palette holds the colour table's own entries, padded with black only as "
     "far as the pixels name indexes past them (a page whose table is smaller than its code size names "
     "is decoded twice, once to count), and the indexes are written at the page's bits per sample, or "
     "the fewer the palette needs (1, 2, 4 or 8; 3 is written as 4, 5 to 7 as 8). A page "
     "without a colour map is a grey PNG of the levels its photometric value says (0 white is zero, 1 "
     "black is zero, otherwise the index itself). A palette PNG marks the page's transparent index "
     "fully transparent (tRNS); grey and RGB PNGs carry no transparency. Rows are written as they decode, so memory does not "
     "grow with the page, except that an interlaced page is held as its indexes, one byte a pixel. OUT, "
     "a directory for all, is made if missing; a single page's OUT named otherwise than .png or without an extension gets a note that it "
     "holds a PNG. "
     "Page files past the file's pages that an earlier export all left in the directory stay, and are "
     "counted on standard error. A page whose data is short or damaged is written as far "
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
      {"--quiet", nullptr, "say nothing of the pages written whole (damaged pages, notes and errors are still said)",
       "-q"},
      FollowLinksOption}, 2},
    {"repair", "IN OUT", 2, 2, CommandRepair,
     "Write the whole images of a GIF file that breaks (cut short, its trailer missing, a block that "
     "does not parse), byte for byte as they stand in IN, as the GIF file OUT.",
     "OUT holds IN's whole images (every pixel there) with the blocks before them, byte for byte, then a "
     "trailer; after a broken block repair goes on at the next block from which the driver opens whole "
     "images, so the images after the damage are kept too. It says how many images it kept and at which "
     "bytes IN broke. A whole IN is written unchanged. info, export, extract "
     "and copy name a file that breaks, show or carry its whole images, and exit with 1. IN is a local "
     "file (not a FIFO, whose bytes can be read once) or - for standard input; OUT - writes to standard output, and the message goes to standard "
     "error.",
     {{"--partial", nullptr,
       "also keep each image the damage cut, the pixels it lacks set to its transparent index, else the "
       "screen's background (re-encoded, not interlaced)"},
      FollowLinksOption}, 1},
    {"edit", "IN", 1, 1, CommandEdit,
     "Write IN's frames chosen, ordered, timed, cropped, flipped, rotated or resized as the options say, and "
     "its loop count and comment as given, as the new file OUT.",
     "Frame numbers are those of IN. The geometric edits go in the order crop, flip, rotate, resize; each "
     "frame they touch is decoded and coded again with its own colour map and indexes, and every other frame "
     "keeps its LZW bytes as they are (as does a frame whose pixels come out the same), interlaced or not; a "
     "frame coded again is progressive. OUT may be IN: every chosen frame is held in memory before OUT is made, "
     "and OUT replaces IN only once it is whole. A bad value is a usage error (exit 2) and nothing is written; "
     "so is a frame number past IN's last frame. A damaged frame that an edit would decode is refused (exit 1). "
     "IN - reads standard input; -o - writes to standard output.",
     EditOptions},
    {"join", "IN...", 1, Unlimited, CommandJoin,
     "Write the frames of every IN in turn, each with its colours and LZW bytes, as the new file OUT.",
     "Every frame keeps its colour map: OUT's global table is the first file's, a frame keeps its local table, "
     "and a frame of its file's global table takes that table as its local one where it is not OUT's. The screen is the first file's, each side "
     "grown to the largest of the files' (a frame stays where it was on its screen); the loop count, comment, "
     "background and aspect are the first file's. Every IN is "
     "read before OUT is made, so OUT may be one of them.",
     {OutputShort, OutputLong, FollowLinksOption}},
    {"import", "-o OUT IN...", 1, Unlimited, CommandImport,
     "Write each image IN (PNG, Netpbm, or any other image stb_image reads but Radiance HDR) and every "
     "frame of each GIF IN as a frame of the new GIF file OUT, through the driver: its colours made a "
     "page's, the fewest bits that hold them; each frame after the first only what changed.",
     "OUT is named by -o (or --output) and is never one of the inputs: a name that reaches an input's "
     "file is refused. A GIF IN gives every page as its screen shows after it (drawn as export "
     "--composite draws it), and its pages' own delays unless a delay is given. A palette PNG (bit "
     "depth 1, 2, 4 or 8, not interlaced) keeps its palette, in its order, and its indexes, so export "
     "then import of one page gives back the page; its fully transparent entry (tRNS) is the transparent "
     "index. Any other picture's colours go through the colour reducer: frames of 256 colours or fewer in "
     "all keep them exactly, in the order they first appear (and so does a frame that alone has so few); "
     "more get 256 chosen for every frame (divided where they differ most, weighted by how often each comes; where "
     "the animation cuts to another scene they serve far worse, its frames share a palette of their own, "
     "and a frame they serve far worse than the rest gets its own) and dithered to them (--dither). Pixels fully "
     "transparent, or less opaque than --alpha-threshold, are transparent. When every frame has the same size, "
     "frames after the first are written as the rectangle that changed, with the disposal that makes "
     "each show as given (see --optimize); frames of different sizes are written whole at the top left. "
     "The inputs are read twice (every frame's colours surveyed, then mapped), so only a few frames' "
     "pixels are held at a time. Every input is read before OUT is made: a refused one leaves no file. IN - reads "
     "standard input; -o - writes the GIF to standard output.",
     {{"-o", "OUT", "the GIF file to write (required)"},
      {"--output", "OUT", "the same as -o"},
      {"--delay", "LIST",
       "the frames' delays in hundredths of a second (0 to 65535): one for every frame, or a list "
       "joined by commas, a value a frame from the first, the last repeated for the frames after it "
       "(4,4,10); without a delay option a GIF's frames keep their own, other frames have none"},
      {"--delay-file", "FILE", "the delays one a line, as for a --delay list"},
      {"--fps", "F",
       "frames a second: every frame's delay is 100/F hundredths of a second rounded to the nearest, "
       "at least 1 (--fps 30 gives 3, 33.3 frames a second)"},
      {"--loop", "N", "write a loop block: the animation loops N times, 0 for ever (0 to 65535)"},
      {"--optimize", "N",
       "how small frames are made: 0 every frame whole; 1 after the first the rectangle that changed, "
       "on the global table or its own cut to the colours it uses, whichever is smaller, and a first "
       "frame see-through about its shown pixels cut to their rectangle; "
       "2 (the default) also the pixels in it that stay as they were transparent, where that makes "
       "the LZW data smaller; 3 also tries a mix of the two chosen pixel by pixel to lengthen runs. "
       "Every level shows the same frames. A frame after which pixels turn see-through again is "
       "disposed of (restore the background), and a frame that changes nothing is a 1 x 1 frame"},
      DitherOption,
      AlphaThresholdOption,
      FollowLinksOption}},
};

}  // namespace

// Hands out the table itself, not a copy, so the reference and pointers to its rows hold until
// static objects are torn down at exit. The table is const, so no row is added or moved while the
// program runs. Its rows have std::string and std::vector members, which are built at start-up; a
// static object of another source file must not call this from its constructor, as the order of
// such building between files is not fixed. Callers see the rows in the order they are written
// above, so moving a row moves it in the help.
const std::vector<Command> &AllCommands() { return Commands; }

// Goes through the rows from the first and compares whole names, case and all: "copy" finds its
// row, while "Copy" and "cop" find none, as no prefix or near match is tried. `name` must be a
// null-terminated string and not null, since strcmp reads through it. The pointer returned leads
// into the table: the caller does not own it, must not delete it, and may keep it as long as the
// table lives. Through it the caller reaches the function to run, the operand counts to check
// first and the options the command takes.
const Command *FindCommand(const char *name) {
    // `c` has to be a reference, as its address is what the function returns. With a plain
    // `Command c` each turn would make a copy, strings and option list included, and the returned
    // pointer would dangle as soon as the loop was left. Walking AllCommands() keeps the lookup
    // and the help on the same rows, so a new command needs its row in the table and no change
    // here.
    for (const Command &c : AllCommands()) {
        // strcmp gives 0 for equal text, hence the test against 0; == on the two pointers would
        // ask whether they are the same address, not the same word. For "memcopy" the rows name,
        // formats, info, extract and copy are passed over and the sixth matches. The first match
        // ends the search, so names must be unique: a second row of the same name would stand in
        // the table but could not be found here.
        if (std::strcmp(c.name, name) == 0) return &c;
    }
    // Reached when no row has the name; the empty string ends here too, as each name in the table
    // has at least one letter. Null is the only sign of it: nothing is printed, so the caller
    // words the message and picks the exit code, 2 being the one for wrong usage. The caller has
    // to test for null before it reaches for run or options.
    return nullptr;
}
