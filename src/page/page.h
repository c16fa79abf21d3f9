// The record of one open page (one GIF image).
#pragma once

#include <cstddef>
#include <cstdint>

#include "doc/document.h"
#include "abi/gifformat.h"

// 9 descriptor bytes, a local colour table of up to 256 entries, and the LZW
// minimum code size byte.
constexpr size_t DescriptorColorTableOffset = GifImageDescriptorSize;
constexpr size_t DescriptorCodeSizeOffset = DescriptorColorTableOffset + GifMaxColorTableBytes;
constexpr size_t DescriptorBufferSize = DescriptorCodeSizeOffset + 1;
static_assert(DescriptorBufferSize == 778, "the DescriptorBuffer of a page");

struct GifPage : PageListLink {  // next, prev come first
    GifDocument *doc;
    uint32_t pageMode;  // write page when (mode & 7) != 0
    int32_t pageIndex;  // 1 .. MaxPages
    int32_t dataPos;
    int32_t dataStart;
    int32_t descriptorDone;
    uint8_t block[256];
    int16_t blockLen;  // -1 when no sub-block is held
    int16_t blockPos;
    TagList *pageTags;
    Tag *bitsTag;
    Tag *widthTag;
    Tag *heightTag;
    Tag *leftTag;
    Tag *topTag;
    Tag *colorMapTag;
    Tag *photometricTag;
    // The code of a failed write of this page that no later write has made
    // good yet, else 0: the page is then not finished at close.
    int32_t writeFailure;
    // Write pages: where the page's blocks begin once its descriptor is
    // written, and the byte that goes there last, when the page is finished:
    // the image separator, or the introducer of the image's graphic control
    // block in front of it.
    int32_t blocksStart;
    uint8_t firstByte;
};

// A page is opened for writing when any of the low three mode bits is set.
constexpr bool GifPageModeIsWrite(uint32_t mode) { return (mode & 7) != 0; }
inline bool GifPageIsWrite(const GifPage *page) { return GifPageModeIsWrite(page->pageMode); }
