// The page TagList: the image described in TIFF terms, built from the
// document's header and adjusted to one image's own descriptor.
#pragma once

#include <cstdint>

#include "page/page.h"

enum PageTag : int {
    TagImageWidth = 256,
    TagImageLength = 257,
    TagBitsPerSample = 258,
    TagCompression = 259,
    TagPhotometric = 262,
    TagSamplesPerPixel = 277,
    TagXResolution = 282,
    TagYResolution = 283,
    TagXPosition = 286,
    TagYPosition = 287,
    TagColorMap = 320,
    TagGifVersion = 2315,
};

constexpr int32_t CompressionLzw = 50005;
constexpr int32_t CompressionLzwInterlaced = 50012;
constexpr int32_t GifVersion87a = 0x870A;
constexpr int32_t GifVersion89a = 0x890A;

enum Photometric : int32_t {
    PhotometricWhiteIsZero = 0,
    PhotometricBlackIsZero = 1,
    PhotometricPalette = 3,
};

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
