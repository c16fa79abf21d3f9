// Pages as the command-line host carries them between files: the tags a
// host sets for a page and its LZW bytes, read from a page and written as
// the pages of a new GIF file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/hostdriver.h"

class HostDocument;
class OutputFile;
struct TagList;

// What the graphic control block before an image says of it.
struct GraphicControl {
    int32_t delay = 0;     // hundredths of a second
    int32_t disposal = 0;  // 0-7: 0 none given, 1 left, 2 background, 3 previous
    int32_t userInput = 0;
};

struct PageContent {
    int32_t bits = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t photometric = 0;
    int32_t left = 0;  // where the image sits on the screen
    int32_t top = 0;
    std::optional<int32_t> transparentIndex;
    std::optional<GraphicControl> control;  // none: the image has no graphic control block
    std::vector<uint16_t> colorMap;  // TIFF order: all red, all green, all blue
    std::vector<uint8_t> data;       // LZW bytes, unframed
    // As a read page of the file gives them, for a copy that keeps the
    // file's own shape; none (0) for a page the tool makes.
    int32_t compression = 0;  // 50012: the LZW bytes are of interlaced rows
    int32_t gifVersion = 0;
    std::optional<int32_t> tableEntries, localTable, tableSorted, codeSize;
    std::optional<std::vector<uint8_t>> blocks;  // the raw extension blocks before the image
    std::optional<int32_t> blocksControlAt;
};

// What a GIF says of itself beside its pages, in the document's tags.
struct DocumentDetails {
    std::optional<int32_t> loopCount;  // 0 loops forever; none: no loop block
    int32_t background = 0;            // the screen's background colour index
    int32_t aspect = 0;                // the screen's aspect byte, 0 not given
    // The screen's size; the file written is at least this large, and
    // reaches every page's far edges (0: just that reach).
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    std::optional<std::string> comment;
    // The header's own table and the blocks before the trailer, for a copy
    // that keeps them; none for a file the tool makes.
    std::optional<int32_t> colorResolution, globalSorted;
    std::optional<std::vector<uint16_t>> globalColorMap;
    std::optional<std::vector<uint8_t>> trailingBlocks;
};

// The details of an open document, and those to write into a new one
// (set before its open). 0, or the host's code.
int ReadDocumentDetails(TagList *tags, DocumentDetails &details);
int SetDocumentDetails(TagList *tags, const DocumentDetails &details);

// The page's colour map tag; none when the tag holds no values. 0, or the
// host's code.
int ReadColorMap(TagList *tags, std::vector<uint16_t> &map);
// A colour map in the tag's order: its entries' colours as 0xRRGGBB, each
// 16-bit value narrowed to its high byte; and the map of `entries` entries
// (at least the colours') that holds them, each byte widened to 16 bits,
// black past them.
std::vector<uint32_t> ColorMapColours(const std::vector<uint16_t> &map);
std::vector<uint16_t> ColorMapOf(const std::vector<uint32_t> &colours, size_t entries);
// The tags of a read page into `p` (its data left alone), and those of `p`
// into the tags of a page to be written. 0, or the host's code.
int ReadPageTags(TagList *tags, PageContent &p);
int SetPageTags(TagList *tags, const PageContent &p);
// That writing the page `number` to `out` failed with the driver's
// `code`, and for -4453 what of the page the driver refuses, where its
// tags tell (a page that reaches past the 65535 pixels of a logical
// screen). 1, the exit code.
int ReportPageWriteFailure(const char *out, size_t number, const PageContent &p, int code);
// Makes the output file and opens the new document on it, the driver
// creating it. 0, or 1 after the reason was printed, `out` named: the
// driver's code beside the system's reason.
// `details`, when given, go into the new document's tags first.
int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out,
                      const DocumentDetails *details = nullptr);
// Reads the written file back (it must open and hold every page, whatever
// the writes and closes said) and puts it in place of `out`. 0, or 1 after the
// reason was printed.
int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount);

// Writes the pages through the driver as the new file `out`, read back and
// put in place as above. 0, or 1 after the reason was printed; on a failure
// a file that was there is left as it was.
int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageContent> &pages,
                  const DocumentDetails *details = nullptr);
