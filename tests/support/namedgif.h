// Whole GIF documents written and read through the entry points with the
// built-in file operations, under any name they serve (a local path, a
// "mem:" name). No test assertions inside, so that threads may use them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pagetags/pagetags.h"

// Makes `name` a new GIF file, whatever was there, holding the pages:
// 0, or the first negative code.
int WriteGifDocument(const std::u16string &name, const std::vector<PageData> &pages);
// Opens the existing GIF file `name` and reads every page, each as its
// image (PageImage): 0, or the first negative code. With `compressions`,
// each page's compression tag too.
int ReadGifDocument(const std::u16string &name, std::vector<PageData> &pages,
                    std::vector<int32_t> *compressions = nullptr);
struct GifDocument;
struct GifPage;
// Every page of an opened document, each read whole (tags and data): 0, or
// the first negative code (a page's close included).
int ReadOpenedGifDocument(GifDocument *doc, std::vector<PageData> &pages,
                          std::vector<int32_t> *compressions = nullptr);
// What of a page read these documents hold against the page written: its
// bits, size, photometric value and bytes, and a palette page's colour map
// (the others carry whatever table the file gives them); what the driver
// adds of its own (compression, place, the GIF details) left out.
PageData PageImage(const PageData &read);
// A page of that image and those bytes.
PageData ImagePage(int32_t bits, int32_t width, int32_t height, int32_t photometric, std::vector<uint16_t> colorMap,
                   std::vector<uint8_t> data);
// Sets the page's tags from `p` (the carrier's SetPageTags): 0 or the host's code.
int SetGifPageTags(GifPage *page, const PageData &p);
// A palette of `entries` colours whose 16-bit values survive the file's
// 8-bit table unchanged (low byte repeats the high byte).
std::vector<uint16_t> ExactPalette(int entries, int seed = 37);
// How test failures show a page.
void PrintTo(const PageData &p, std::ostream *os);
