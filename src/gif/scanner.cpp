#include "gif/scanner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "doc/transfer.h"
#include "abi/gifformat.h"
#include "platform/platform.h"


// Read-ahead for the scan of a stream read whole (TagWholeStream): past the
// index's first MaxPages images, one call per field would cost a long
// stream seconds, so the rest of it is read in large blocks and its fields
// and skips are served from them. filePos keeps the scan's own position;
// `realPos` is where the file stands.
struct GifScanAhead {
    static constexpr uint32_t Size = 64 * 1024;
    uint8_t bytes[Size];
    int32_t start = 0;  // file offset of bytes[0]
    int32_t length = 0;
    int32_t realPos = 0;
};

namespace {

// The reads and skips of the scan: straight to the file operations, or
// from the read-ahead once it is there. Same results as GifReadDirect.
int32_t ScanReadDirect(GifDocument *doc, void *destination, uint32_t n) {
    GifScanAhead *ahead = doc->scanAhead;
    if (!ahead) return GifReadDirect(doc, destination, n);
    auto *out = static_cast<uint8_t *>(destination);
    uint32_t copied = 0;
    while (copied < n) {
        const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(doc->filePos) + copied);
        if (at >= ahead->start && at < ahead->start + ahead->length) {
            const uint32_t take = std::min(n - copied, static_cast<uint32_t>(ahead->start + ahead->length - at));
            std::memcpy(out + copied, ahead->bytes + (at - ahead->start), take);
            copied += take;
            continue;
        }
        if (ahead->realPos != at) {
            ahead->realPos = IoSeek(doc->io, doc->fileHandle, at, IoSeekStart);
            if (ahead->realPos != at) {
                doc->filePos = -1;
                return KavErrSeek;
            }
        }
        const int32_t got = IoRead(doc->io, doc->fileHandle, ahead->bytes, GifScanAhead::Size);
        if (got < 0) {
            doc->filePos = -1;
            return got;
        }
        ahead->start = at;
        ahead->length = got;
        ahead->realPos = at + got;
        if (got == 0) break;  // the end of the file
    }
    doc->filePos = static_cast<int32_t>(static_cast<uint32_t>(doc->filePos) + n);
    return static_cast<int32_t>(copied);
}

int32_t ScanReadExact(GifDocument *doc, void *destination, uint32_t n) {
    if (!doc->scanAhead) return GifReadExact(doc, destination, n);
    const int32_t got = ScanReadDirect(doc, destination, n);
    if (got < 0) return got;
    return static_cast<uint32_t>(got) < n ? KavErrShortRead : 0;
}

// Fields of the stream whose absence means the stream ended early: a failed
// or short read is reported as such, whatever the read said.
int32_t ReadStream(GifDocument *doc, void *destination, uint32_t n) {
    return ScanReadExact(doc, destination, n) != 0 ? KavErrRead : 0;
}

int32_t SkipForward(GifDocument *doc, uint32_t distance) {
    // With the read-ahead a skip only moves the scan's position; the next
    // read past the end of the file finds that end.
    if (doc->scanAhead) {
        doc->filePos = static_cast<int32_t>(static_cast<uint32_t>(doc->filePos) + distance);
        return doc->filePos < 0 ? KavErrSeek : 0;
    }
    doc->filePos = IoSeek(doc->io, doc->fileHandle, static_cast<int32_t>(distance), IoSeekCurrent);
    return doc->filePos < 0 ? KavErrSeek : 0;
}

// From the first image past MaxPages of a stream read whole; without the
// memory for it the scan goes on one call per field.
void StartReadAhead(GifDocument *doc) {
    if (doc->scanAhead) return;
    void *block = platform::LocalBlockAlloc(sizeof(GifScanAhead), false);
    if (!block) return;
    doc->scanAhead = new (block) GifScanAhead;
    doc->scanAhead->realPos = doc->filePos;
}

// The scan's end: the file stands elsewhere than the scan's position, which
// is given up so that the next transfer seeks.
void EndReadAhead(GifDocument *doc) {
    if (!doc->scanAhead) return;
    platform::LocalBlockFree(doc->scanAhead);
    doc->scanAhead = nullptr;
    doc->filePos = -1;
}

struct ExtensionLayout {
    uint8_t label;
    uint8_t fixedBytes;  // block size byte and fixed block, trusted to the standard's sizes
    bool subBlocks;
};

constexpr ExtensionLayout KnownExtensions[] = {
    {GifLabelPlainText, 13, true},
    {GifLabelGraphicControl, 6, false},  // its terminator included
    {GifLabelComment, 0, true},
    {GifLabelApplication, 12, true},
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

}  // namespace

GifExtensionShape GifExtensionShapeOf(uint8_t label) {
    const ExtensionLayout &e = LayoutOf(label);
    return {e.fixedBytes, e.subBlocks};
}

namespace {

// A colour resolution below the table's size describes fewer colours than
// the table holds; the header kept (and later written back) must not.
void RaiseColorResolution(GifScreenDescriptor &screen) {
    const int bits = screen.Table().bits;
    if (screen.ResolutionBits() < bits) screen.SetResolutionBits(bits);
}

// One image from its separator on; records it when the tables have room.
int32_t ScanImage(GifDocument *doc, int32_t start) {
    const int k = doc->pageCount + 1;
    // Past MaxPages only a host that asked for the whole stream gets the
    // images indexed; it is asked the first time that happens.
    const bool indexed = k <= MaxPages || (doc->imagesBeyondIndex == 0 && GifWholeStreamWanted(doc));
    if (indexed) {
        if (!GifDocHoldPages(doc, k)) return KavErrNoMemory;
        if (k > MaxPages) StartReadAhead(doc);
        doc->pageCount = k;
        PageStartOf(doc, k) = start;
    } else {
        doc->imagesBeyondIndex = 1;
    }
    // A waiting graphic control block is this image's, and no later one's.
    if (doc->streamDetails) {
        if (indexed) ImageControlOf(doc, k) = doc->streamDetails->pending;
        doc->streamDetails->pending = {};
    }
    uint8_t scratch[GifMaxColorTableBytes];
    int32_t rc = ReadStream(doc, scratch, GifImageDescriptorSize);
    if (rc != 0) return rc;
    const GifColorTable local = GifImageDescriptor::Parse(scratch).Table();
    if (local.present) {
        rc = ScanReadExact(doc, scratch, local.Bytes());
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
        int32_t rc = ScanReadExact(doc, &size, 1);
        if (rc != 0) return rc;
        if (size == 0) return 0;
        rc = SkipForward(doc, size);
        if (rc != 0) return rc;
    }
}

namespace {

// Reads the sub-blocks up to their terminator, handing each one's data to
// `use` while `wants` says so and skipping them after that: one read or one
// seek per sub-block, as many calls as skipping them all takes.
template <typename Wants, typename Use>
int32_t ReadSubBlocks(GifDocument *doc, Wants wants, Use use) {
    for (;;) {
        uint8_t size;
        int32_t rc = ScanReadExact(doc, &size, 1);
        if (rc != 0) return rc;
        if (size == 0) return 0;
        if (!wants()) {
            rc = SkipForward(doc, size);
            if (rc != 0) return rc;
            continue;
        }
        // A sub-block cut short is no detail; the next size byte's read
        // finds the end, as it does after a skip.
        uint8_t data[GifMaxSubBlockBytes];
        const int32_t got = ScanReadDirect(doc, data, size);
        if (got < 0) return got;
        if (got == size) use(data, size);
    }
}

void AppendComment(GifStreamDetails &d, const uint8_t *data, int32_t n) {
    const int32_t room = GifCommentLimit - d.commentBytes;
    const int32_t taken = n < room ? n : room;
    std::memcpy(d.comment + d.commentBytes, data, static_cast<size_t>(taken));
    d.commentBytes += taken;
}

int32_t ReadComment(GifDocument *doc, GifStreamDetails &d) {
    if (!d.comment) {
        d.comment = static_cast<uint8_t *>(platform::LocalBlockAlloc(GifCommentLimit, false));
        if (!d.comment) return KavErrNoMemory;
    }
    static constexpr uint8_t Newline = '\n';
    if (d.comments++ > 0) AppendComment(d, &Newline, 1);
    return ReadSubBlocks(
        doc, [&d] { return d.commentBytes < GifCommentLimit; },
        [&d](const uint8_t *data, uint8_t n) { AppendComment(d, data, n); });
}

// The fixed part of a graphic control or application block is read instead
// of skipped. One cut short by the end of the file is no detail; the next
// read finds the same end the skip would have found.
int32_t ReadExtensionDetails(GifDocument *doc, uint8_t label, int32_t introducerAt) {
    GifStreamDetails &d = *doc->streamDetails;
    switch (label) {
        case GifLabelGraphicControl: {
            uint8_t bytes[GifGraphicControlSize];
            const int32_t got = ScanReadDirect(doc, bytes, sizeof bytes);
            if (got < 0) return got;
            d.pending = {};
            GifGraphicControl block;
            if (got == sizeof bytes && GifGraphicControl::Parse(bytes, block)) d.pending = {introducerAt, block};
            return 0;
        }
        case GifLabelApplication: {
            uint8_t bytes[GifApplicationHeaderSize];
            const int32_t got = ScanReadDirect(doc, bytes, sizeof bytes);
            if (got < 0) return got;
            if (got != sizeof bytes || !GifIsLoopApplication(bytes)) return GifSkipSubBlocks(doc);
            // The first loop count of the file counts.
            return ReadSubBlocks(
                doc, [&d] { return d.loopCount < 0; },
                [&d](const uint8_t *data, uint8_t n) {
                    if (n >= GifLoopSubBlockSize && data[0] == GifLoopSubBlockId) d.loopCount = GifRead16(data + 1);
                });
        }
        case GifLabelComment: return ReadComment(doc, d);
        case GifLabelPlainText:
            d.pending = {};  // the text is what a waiting block governs
            break;
        default: break;
    }
    const ExtensionLayout &e = LayoutOf(label);
    if (e.fixedBytes) {
        const int32_t skipped = SkipForward(doc, e.fixedBytes);
        if (skipped != 0) return skipped;
    }
    return e.subBlocks ? GifSkipSubBlocks(doc) : 0;
}

}  // namespace

void GifStreamDetails::Release() {
    if (comment) platform::LocalBlockFree(comment);
    comment = nullptr;
}

int32_t GifSkipExtension(GifDocument *doc) {
    const int32_t introducerAt = doc->filePos - 1;
    uint8_t label;
    const int32_t rc = ScanReadExact(doc, &label, 1);
    if (rc != 0) return rc;
    if (doc->streamDetails) return ReadExtensionDetails(doc, label, introducerAt);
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
    int32_t rc = ScanReadExact(doc, header, GifHeaderSize);
    if (rc != 0) return rc;
    if (!GifHasSignature(header)) return KavErrNotGif;
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(header);
    doc->screenPackedRead = screen.packed;
    if (screen.Table().present) {
        RaiseColorResolution(screen);
        screen.Store(header);
        rc = ScanReadExact(doc, header + HeaderColorTableOffset, screen.Table().Bytes());
        if (rc != 0) return rc;
    }
    doc->pageCount = 0;
    doc->imagesBeyondIndex = 0;
    doc->trailerAt = -1;
    doc->wholeImages = 0;
    doc->wholeImagesEnd = -1;
    doc->streamBreak = -1;
    if (doc->streamDetails) {
        for (GifImageControl &c : doc->imageControl) c = {};
        for (int32_t i = 0; i < doc->morePagesRoom; ++i) doc->morePages[i].control = {};
    }
    int32_t start = doc->filePos;
    rc = ScanBlocks(doc, start);
    // Damage of the file, not a failed call of it (which loses the position).
    if (rc != 0 && doc->filePos >= 0) doc->streamBreak = start;
    EndReadAhead(doc);
    return rc;
}

void GifIndexWholeImages(GifDocument *doc) {
    // The scan indexed as many of them as the index takes.
    doc->imagesBeyondIndex = doc->wholeImages > doc->pageCount && doc->wholeImages > MaxPages ? 1 : 0;
    if (doc->wholeImages < doc->pageCount) doc->pageCount = doc->wholeImages;
}
