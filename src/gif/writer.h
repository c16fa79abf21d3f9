// Writing GIF files: header, colour tables and image descriptors.
#pragma once

#include "driver/document.h"
#include "gif/format.h"

// The header of a new file in the HeaderBuffer: "GIF87a", a 1 x 1 logical
// screen, no global colour table, background and aspect bytes 0.
void GifSetDefaultHeader(GifDocument *doc);

struct GifPage;
struct Tag;

// Room for a colour table of 256 entries.
constexpr size_t ColorTableAreaSize = GifMaxColorTableBytes;

// A colour table of 2^bits entries for a write page in `area` (cleared
// first): grey ramps for photometric 0 and 1, the colour map for 3 (its
// 16-bit values cut to their high byte), black otherwise.
void GifBuildPalette(uint8_t *area, int bits, int32_t photometric, Tag *colorMap);

// What a write page's tags say about its image.
struct WriteImage {
    int32_t bits;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t photometric;
};

// The image a write page's tags describe: 0, or -4453 (also in lastError)
// for sizes over 16 bits, bits outside 1 to 8 or more than 256 colours.
int32_t GifReadWriteImage(GifDocument *doc, GifPage *page, WriteImage &image);

// The descriptor steps take an image GifReadWriteImage accepted, so each
// failure of theirs is one of the file.
//
// The start of a new file for page 1: header, global colour table, image
// descriptor and code size byte. 0 or a negative code (also in lastError).
int32_t GifWriteFirstDescriptor(GifDocument *doc, GifPage *page, const WriteImage &image);

// The image descriptor with a local colour table and the code size byte at
// pageStart of any other page. 0, -1 when the file cannot be positioned
// there, or the code of a failed write; the code is also in lastError.
int32_t GifWriteNextDescriptor(GifDocument *doc, GifPage *page, const WriteImage &image);

// At the close of a written page: the logical screen grows to the page,
// takes its colour resolution, and the header is written again.
int32_t GifGrowScreen(GifDocument *doc, GifPage *page);

// Writes the HeaderBuffer's header and global colour table at offset 0.
int32_t GifRewriteHeader(GifDocument *doc);
