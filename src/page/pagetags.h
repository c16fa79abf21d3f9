// The page TagList: the image described in TIFF terms, built from the
// document's header and adjusted to one image's own descriptor.
#pragma once

#include <cstdint>

#include "abi/tags.h"
#include "page/page.h"

// The colour table a packed byte (screen or image descriptor) announces.
struct ColorTableShape {
    bool present;
    int bits;     // 1 .. 8
    int entries;  // 2 << (packed & 7)
};
constexpr ColorTableShape ColorTableShapeOf(uint8_t packed) {
    const bool present = (packed & 0x80) != 0;
    return {present, present ? (packed & 7) + 1 : ((packed >> 4) & 7) + 1, 2 << (packed & 7)};
}

// Creates the twelve page tags from the document's header into the empty
// pageTags and keeps the seven the page refers to. 0, or the host's code
// (also in lastError).
int32_t GifPageBuildTags(GifDocument *doc, GifPage *page, int32_t photometric);

// Adjusts the tags of a read page to its image descriptor and local colour
// table (`descriptor`: DescriptorBufferSize bytes). 0, or the code of a
// failed colour map sizing (also in lastError).
int32_t GifPageApplyDescriptor(GifDocument *doc, GifPage *page, const uint8_t *descriptor);
