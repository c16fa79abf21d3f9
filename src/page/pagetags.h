// The page TagList: the image described in TIFF terms, built from the
// document's header and adjusted to one image's own descriptor.
#pragma once

#include <cstdint>

#include "abi/tags.h"
#include "page/page.h"

// The colour table a packed byte (screen or image descriptor) announces,
// with the bits per sample a page reports for it: the table's own, or
// without a table the colour resolution of the packed byte.
struct ColorTableShape {
    bool present;
    int bits;     // 1 .. 8
    int entries;  // of the size field
};
constexpr ColorTableShape ColorTableShapeOf(uint8_t packed) {
    const GifColorTable table = GifColorTableOf(packed);
    const int resolution = ((packed & GifPackedResolution) >> 4) + 1;
    return {table.present, table.present ? table.bits : resolution, table.Entries()};
}

// Creates the twelve page tags from the document's header into the empty
// pageTags and keeps the seven the page refers to. 0, or the host's code
// (also in lastError).
int32_t GifPageBuildTags(GifDocument *doc, GifPage *page, int32_t photometric);

// Adjusts the tags of a read page to its image descriptor and local colour
// table (`descriptor`: DescriptorBufferSize bytes). 0, or the code of a
// failed colour map sizing (also in lastError).
int32_t GifPageApplyDescriptor(GifDocument *doc, GifPage *page, const uint8_t *descriptor);

// With the GIF details: the tags of the image's graphic control block after
// the others, none when it has no block, the transparent index only when
// the block's flag says so. 0, or the host's code (also in lastError).
int32_t GifPageAddControlTags(GifDocument *doc, GifPage *page, const GifImageControl &control);

// With TagKeepTables: the colour map at the table's own entries (none
// without a table) and the tags of the table's size, sort flag and place
// and of the code size. 0, or the host's code (also in lastError).
int32_t GifPageAddTableTags(GifDocument *doc, GifPage *page, const uint8_t *descriptor);

// With TagCarryBlocks: the raw extension blocks in front of the image,
// `from` up to its separator, and the offset in them of the graphic
// control block the details report. 0, or the code of what failed (also in
// lastError).
int32_t GifPageAddBlockTags(GifDocument *doc, GifPage *page, int32_t from);
