#include "gif/scanner.h"

#include "doc/transfer.h"
#include "abi/gifformat.h"


namespace {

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
void RaiseColorResolution(GifScreenDescriptor &screen) {
    const int bits = screen.Table().bits;
    if (screen.ResolutionBits() < bits) screen.SetResolutionBits(bits);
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
    uint8_t scratch[GifMaxColorTableBytes];
    int32_t rc = ReadStream(doc, scratch, GifImageDescriptorSize);
    if (rc != 0) return rc;
    const GifColorTable local = GifImageDescriptor::Parse(scratch).Table();
    if (local.present) {
        rc = GifReadExact(doc, scratch, local.Bytes());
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

namespace {

// The blocks after the header, to the trailer; the first error ends it.
// `start` is left on the introducer of the block being read.
int32_t ScanBlocks(GifDocument *doc, int32_t &start) {
    for (;;) {
        start = doc->filePos;
        uint8_t introducer;
        int32_t rc = ReadStream(doc, &introducer, 1);
        if (rc != 0) return rc;
        while (introducer == GifExtensionIntroducer) {
            rc = GifSkipExtension(doc);
            if (rc != 0) return rc;
            start = doc->filePos;
            rc = ReadStream(doc, &introducer, 1);
            if (rc != 0) return rc;
        }
        if (introducer == GifImageSeparator) {
            rc = ScanImage(doc, start);
            if (rc != 0) return rc;
            ++doc->wholeImages;
            doc->wholeImagesEnd = doc->filePos;
            continue;
        }
        if (introducer == GifTrailer) {
            doc->trailerAt = start;
            return doc->pageCount >= 1 ? 0 : KavErrNotGif;
        }
        return KavErrNotGif;
    }
}

}  // namespace

int32_t GifScanStream(GifDocument *doc) {
    if (!GifSeekTo(doc, 0)) return KavErrSeek;
    uint8_t *header = doc->header;
    int32_t rc = GifReadExact(doc, header, GifHeaderSize);
    if (rc != 0) return rc;
    if (!GifHasSignature(header)) return KavErrNotGif;
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(header);
    if (screen.Table().present) {
        RaiseColorResolution(screen);
        screen.Store(header);
        rc = GifReadExact(doc, header + HeaderColorTableOffset, screen.Table().Bytes());
        if (rc != 0) return rc;
    }
    doc->pageCount = 0;
    doc->imagesBeyondIndex = 0;
    doc->trailerAt = -1;
    doc->wholeImages = 0;
    doc->wholeImagesEnd = -1;
    doc->streamBreak = -1;
    int32_t start = doc->filePos;
    rc = ScanBlocks(doc, start);
    // Damage of the file, not a failed call of it (which loses the position).
    if (rc != 0 && doc->filePos >= 0) doc->streamBreak = start;
    return rc;
}

void GifIndexWholeImages(GifDocument *doc) {
    doc->pageCount = static_cast<int16_t>(doc->wholeImages < MaxPages ? doc->wholeImages : MaxPages);
    doc->imagesBeyondIndex = doc->wholeImages > MaxPages ? 1 : 0;
}
