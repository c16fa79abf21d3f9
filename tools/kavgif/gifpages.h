// Pages as the command-line host carries them between files: the tags a
// host sets for a page and its LZW bytes, read from a page and written as
// the pages of a new GIF file.
#pragma once

#include <cstdint>
#include <vector>

#include "hostdriver.h"

class HostDocument;
class OutputFile;
struct TagList;

struct PageContent {
    int32_t bits = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t photometric = 0;
    std::vector<uint16_t> colorMap;  // TIFF order: all red, all green, all blue
    std::vector<uint8_t> data;       // LZW bytes, unframed
};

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
// Makes the output file and opens the new document on it, the driver
// creating it. 0, or 1 after the reason was printed, `out` named: the
// driver's code beside the system's reason.
int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out);
// Reads the written file back (it must open and hold every page, whatever
// the writes and closes said) and puts it in place of `out`. 0, or 1 after the
// reason was printed.
int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount);

// Writes the pages through the driver as the new file `out`, read back and
// put in place as above. 0, or 1 after the reason was printed; on a failure
// a file that was there is left as it was.
int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageContent> &pages);
