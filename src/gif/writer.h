// Writing GIF files: header, colour tables and image descriptors.
#pragma once

#include "doc/document.h"
#include "abi/gifformat.h"

// The header of a new file in the HeaderBuffer: "GIF87a", a 1 x 1 logical
// screen, no global colour table, background and aspect bytes 0.
void GifSetDefaultHeader(GifDocument *doc);

struct Tag;

// Room for a colour table of 256 entries.
constexpr size_t ColorTableAreaSize = GifMaxColorTableBytes;

// A colour table of 2^bits entries for a write page in `area` (cleared
// first): grey ramps for photometric 0 and 1, the colour map for 3 (its
// 16-bit values cut to their high byte), black otherwise.
void GifBuildPalette(uint8_t *area, int bits, int32_t photometric, Tag *colorMap);

// A page's graphic control values (with the GIF details only); present
// when the page carries any of them, the others then 0.
struct WriteControl {
    bool present = false;
    bool transparency = false;  // a transparent colour is given
    int32_t transparent = 0;
    int32_t delay = 0;
    int32_t disposal = 0;
    int32_t userInput = 0;
    GifGraphicControl Block() const;
};

// Raw extension blocks a page or the document carries (TagCarryBlocks),
// read from their tag into a block of their own, freed with the holder.
struct CarriedBlocks {
    bool present = false;  // the tag is there (with or without bytes)
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    int32_t controlAt = -1;  // where the graphic control block goes; -1: at the end
    CarriedBlocks() = default;
    CarriedBlocks(const CarriedBlocks &) = delete;
    CarriedBlocks &operator=(const CarriedBlocks &) = delete;
    ~CarriedBlocks();
};

// The bytes of an ASCII tag (absent: nothing present). 0, -4500, or the
// host's code.
int32_t GifReadBlocksTag(Tag *tag, CarriedBlocks &out);

// True when `bytes` are whole extension blocks one after another
// (introducer, label, sub-blocks to their terminator) and `boundary` (-1
// for none) falls between two of them or at the end.
bool GifBlocksWellFormed(const uint8_t *bytes, int32_t size, int32_t boundary);

// What the writer takes of a page: the image its tags describe.
struct WriteImage {
    int32_t bits;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t photometric;
    Tag *colorMap;
    WriteControl control;
    // With the details: the interlace bit (compression 50012).
    bool interlaced = false;
    // With TagKeepTables: the table at the colour map's own entries, the
    // local table asked for (-1: the tag is absent), the code size byte
    // (-1: from the bits), the table's sort flag, and GIF89a asked for.
    bool ownTable = false;
    int32_t localTable = -1;
    int32_t codeSize = -1;
    bool sorted = false;
    bool version89a = false;
    // With TagCarryBlocks: the blocks before the image, owned elsewhere.
    const CarriedBlocks *blocks = nullptr;
};

// 0, or -4453 (also in lastError) for an image GIF cannot hold: sizes over
// 16 bits, bits outside 1 to 8 or more than 256 colours, graphic control
// values outside their fields.
int32_t GifCheckWriteImage(GifDocument *doc, const WriteImage &image);

// The descriptor steps take an image GifCheckWriteImage accepted, so each
// failure of theirs is one of the file. On success `dataStart` is the
// offset after the code size byte, where the image's data begins.
//
// The start of a new file for page 1: header, global colour table, image
// descriptor and code size byte. With the GIF details, the document's loop
// count and comment (tags 2345, 2348) go in blocks after the global table,
// its background and aspect (2346, 2347) into the screen descriptor, a
// screen at least the size of 2353/2354, and
// the image's graphic control block right before its separator; a file
// with any such block is a GIF89a. 0 or a negative code (also in
// lastError): -4453 for a value its field cannot hold, -4500 when the
// comment finds no memory.
int32_t GifWriteFirstDescriptor(GifDocument *doc, const WriteImage &image, int32_t &dataStart);

// The image descriptor with a local colour table and the code size byte
// from the byte after the page's `pageStart` on. The image separator at
// `pageStart` itself is written when the page is finished: until then the
// trailer standing there (GifEndFileAt) keeps the file reading as it did.
// An image with a graphic control block has the block at `pageStart`
// instead (its introducer written when the page is finished, as the
// separator otherwise) and the separator right behind it; the header
// becomes a GIF89a one. `separatorAt` receives where the separator stands.
// 0, -1 when the file cannot be positioned there, or the code of a failed
// write; the code is also in lastError.
// With carried blocks they stand between pageStart and the separator as
// well, the graphic control block among them; `firstByte` receives the byte
// that goes at pageStart when the page is finished, `controlAt` where the
// graphic control block stands (-1: none).
int32_t GifWriteNextDescriptor(GifDocument *doc, int32_t pageStart, const WriteImage &image,
                               int32_t &dataStart, int32_t &separatorAt, uint8_t &firstByte,
                               int32_t &controlAt);

// With TagCarryBlocks, at the close of a document whose pages were written:
// the blocks of TagTrailingBlocks between the last page and the trailer,
// put in so that the file reads whole at every step. 0, or the code of what
// failed (also in lastError); the file then ends as before.
int32_t GifWriteTrailingBlocks(GifDocument *doc);

// Data framed into sub-blocks of at most 255 bytes at the file's position,
// without the terminator. 0, or the code of the write that failed (not
// stored).
int32_t GifWriteSubBlocks(GifDocument *doc, const uint8_t *data, uint32_t count);

// The trailer at `offset`, where the file ends from then on; trailerAt
// remembers it. 0, -1 when the file cannot be positioned there, or the
// write's code; the code is also in lastError.
int32_t GifEndFileAt(GifDocument *doc, int32_t offset);

// How far the logical screen must reach along one axis for a page at
// `offset` of `size`: with the GIF details to the page's far edge, so that
// viewers clipping to the screen show all of a positioned frame; without
// them the page's size alone, as files were always written.
int32_t GifScreenExtent(const GifDocument *doc, int32_t offset, int32_t size);

// At the close of a written page of the given bits, position and size: the
// logical screen grows to cover the page (GifScreenExtent), takes its
// colour resolution, and the header is written again. -4453 (also in
// lastError) for values no header can hold.
int32_t GifGrowScreen(GifDocument *doc, int32_t bits, int32_t left, int32_t top, int32_t width,
                      int32_t height);

// Writes the HeaderBuffer's header and global colour table at offset 0.
int32_t GifRewriteHeader(GifDocument *doc);
