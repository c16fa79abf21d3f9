#include "gif/scanner.h"

#include <cstring>

#include "driver/transfer.h"

namespace {

constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t Trailer = 0x3B;
constexpr size_t HeaderSize = 13;
constexpr size_t DescriptorSize = 9;
constexpr uint8_t TablePresent = 0x80;

// The bytes of a colour table whose size field (packed bits 0-2) is `packed`.
uint32_t ColorTableBytes(uint8_t packed) { return 3u << ((packed & 7) + 1); }

// Fields of the stream whose absence means the stream ended early: a failed
// or short read is reported as such, whatever the read said.
int32_t ReadStream(GifDocument *doc, void *destination, uint32_t n) {
    return GifReadExact(doc, destination, n) != 0 ? KavErrRead : 0;
}

int32_t SkipForward(GifDocument *doc, uint32_t distance) {
    doc->filePos = IoSeek(doc->io, doc->fileHandle, static_cast<int32_t>(distance), IoSeekCurrent);
    return doc->filePos < 0 ? KavErrSeek : 0;
}

struct ExtensionLayout {
    uint8_t label;
    uint8_t fixedBytes;  // block size byte and fixed block, trusted to the standard's sizes
    bool subBlocks;
};

constexpr ExtensionLayout KnownExtensions[] = {
    {0x01, 13, true},   // plain text
    {0xF9, 6, false},   // graphic control, its terminator included
    {0xFE, 0, true},    // comment
    {0xFF, 12, true},   // application
};

// Every extension the standards may add keeps the label-then-sub-blocks
// shape, so an unknown label is passed over as sub-blocks alone.
constexpr ExtensionLayout UnknownExtension = {0, 0, true};

const ExtensionLayout &LayoutOf(uint8_t label) {
    for (const ExtensionLayout &e : KnownExtensions) {
        if (e.label == label) return e;
    }
    return UnknownExtension;
}

// A colour resolution below the table's size describes fewer colours than
// the table holds; the header kept (and later written back) must not.
void RaiseColorResolution(uint8_t &packed) {
    const uint8_t size = packed & 7;
    if (((packed >> 4) & 7) < size) packed = static_cast<uint8_t>((packed & 0x8F) | (size << 4));
}

bool IsGifSignature(const uint8_t *h) {
    return std::memcmp(h, "GIF8", 4) == 0 && (h[4] == '7' || h[4] == '9') && h[5] == 'a';
}

// One image from its separator on; records it when the tables have room.
int32_t ScanImage(GifDocument *doc, int32_t start) {
    const int k = doc->pageCount + 1;
    const bool indexed = k <= MaxPages;
    if (indexed) {
        doc->pageCount = static_cast<int16_t>(k);
        PageStartOf(doc, k) = start;
    } else {
        doc->imagesBeyondIndex = 1;
    }
    uint8_t scratch[768];
    int32_t rc = ReadStream(doc, scratch, DescriptorSize);
    if (rc != 0) return rc;
    const uint8_t packed = scratch[DescriptorSize - 1];
    if (packed & TablePresent) {
        rc = GifReadExact(doc, scratch, ColorTableBytes(packed));
        if (rc != 0) return rc;
    }
    uint8_t codeSize;
    rc = ReadStream(doc, &codeSize, 1);
    if (rc != 0) return rc;
    rc = GifSkipSubBlocks(doc);
    if (rc != 0) return rc;
    if (indexed) PageEndOf(doc, k) = doc->filePos;
    return 0;
}

}  // namespace

int32_t GifSkipSubBlocks(GifDocument *doc) {
    for (;;) {
        uint8_t size;
        int32_t rc = GifReadExact(doc, &size, 1);
        if (rc != 0) return rc;
        if (size == 0) return 0;
        rc = SkipForward(doc, size);
        if (rc != 0) return rc;
    }
}

int32_t GifSkipExtension(GifDocument *doc) {
    uint8_t label;
    const int32_t rc = GifReadExact(doc, &label, 1);
    if (rc != 0) return rc;
    const ExtensionLayout &e = LayoutOf(label);
    if (e.fixedBytes) {
        const int32_t skipped = SkipForward(doc, e.fixedBytes);
        if (skipped != 0) return skipped;
    }
    return e.subBlocks ? GifSkipSubBlocks(doc) : 0;
}

int32_t GifScanStream(GifDocument *doc) {
    if (!GifSeekTo(doc, 0)) return KavErrSeek;
    uint8_t *header = doc->header;
    int32_t rc = GifReadExact(doc, header, HeaderSize);
    if (rc != 0) return rc;
    if (!IsGifSignature(header)) return KavErrNotGif;
    if (header[10] & TablePresent) {
        RaiseColorResolution(header[10]);
        rc = GifReadExact(doc, header + HeaderColorTableOffset, ColorTableBytes(header[10]));
        if (rc != 0) return rc;
    }
    doc->pageCount = 0;
    doc->imagesBeyondIndex = 0;
    for (;;) {
        int32_t start = doc->filePos;
        uint8_t introducer;
        rc = ReadStream(doc, &introducer, 1);
        if (rc != 0) return rc;
        while (introducer == ExtensionIntroducer) {
            rc = GifSkipExtension(doc);
            if (rc != 0) return rc;
            start = doc->filePos;
            rc = ReadStream(doc, &introducer, 1);
            if (rc != 0) return rc;
        }
        if (introducer == ImageSeparator) {
            rc = ScanImage(doc, start);
            if (rc != 0) return rc;
            continue;
        }
        if (introducer == Trailer) return doc->pageCount >= 1 ? 0 : KavErrNotGif;
        return KavErrNotGif;
    }
}
