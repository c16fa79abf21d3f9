// Page data streaming: the host's LZW bytes without the sub-block framing
// on reading, framed into sub-blocks of at most 255 bytes on writing.
#include <cstring>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/transfer.h"
#include "gif/writer.h"
#include "page/pageops.h"

namespace {

// A page tag's value; false when the page has no such tag or it no value.
bool PageValue(const GifPage *page, int number, int32_t &value) {
    return TagGetValue(TagListFind(page->pageTags, number), &value) == 0;
}

// The graphic control values among a write page's tags.
WriteControl ControlOfPage(const GifPage *page) {
    WriteControl c;
    c.transparency = PageValue(page, TagTransparentIndex, c.transparent);
    c.present = c.transparency;
    c.present |= PageValue(page, TagDelay, c.delay);
    c.present |= PageValue(page, TagDisposal, c.disposal);
    c.present |= PageValue(page, TagUserInput, c.userInput);
    return c;
}

// A page tag's value, `absent` when the page has no such tag or it no value.
int32_t PageValueOr(const GifPage *page, int number, int32_t absent) {
    int32_t value = 0;
    return PageValue(page, number, value) ? value : absent;
}

// The image a write page's tags describe, as the writer takes it; its
// graphic control values, interlacing, tables and blocks only with the GIF
// details and the tags that go with them. `blocks` receives the page's
// carried blocks. 0, or the code of a failed read of them.
int32_t ImageOfPage(const GifPage *page, WriteImage &image, CarriedBlocks &blocks) {
    image = WriteImage{GifPageTagValue(page->bitsTag),   GifPageTagValue(page->leftTag),
                       GifPageTagValue(page->topTag),    GifPageTagValue(page->widthTag),
                       GifPageTagValue(page->heightTag), GifPageTagValue(page->photometricTag),
                       page->colorMapTag,                {}};
    const GifDocument *doc = page->doc;
    if (!doc->reportDetails) return 0;
    image.control = ControlOfPage(page);
    image.interlaced = PageValueOr(page, TagCompression, CompressionLzw) == CompressionLzwInterlaced;
    if (doc->keepTables) {
        image.ownTable = true;
        image.localTable = PageValueOr(page, TagLocalColorTable, -1);
        image.codeSize = PageValueOr(page, TagLzwCodeSize, -1);
        image.sorted = PageValueOr(page, TagColorTableSorted, 0) != 0;
        image.version89a = PageValueOr(page, TagGifVersion, 0) == GifVersion89a;
    }
    if (!doc->carryBlocks) return 0;
    const int32_t rc = GifReadBlocksTag(TagListFind(page->pageTags, TagBlocks), blocks);
    if (rc != 0) return rc;
    if (blocks.present) {
        blocks.controlAt = PageValueOr(page, TagBlocksControlAt, -1);
        image.blocks = &blocks;
    }
    return 0;
}

// Where page k's blocks begin. A page written over in place with a graphic
// control block takes the place of the block the image had right before its
// separator; an image without one has no room for it (-1), nor has any
// page written over in place for carried blocks.
int32_t BlocksStartOf(GifDocument *doc, int k, const WriteImage &image) {
    const int32_t start = PageStartOf(doc, k);
    if (k > doc->pageCount) return start;
    if (image.blocks) return -1;
    if (!image.control.present) return start;
    const int32_t old = ImageControlOf(doc, k).at;
    return old >= 0 && old == start - GifControlBlockBytes ? old : -1;
}

// Reads the next length byte and its sub-block: straight into the host's
// buffer at `out` when the whole sub-block fits in `room` (one copy of the
// data, made by the file operation), otherwise into `block`, held for the
// calls that follow. The bytes placed at `out`, or the negative code of what
// failed. A terminator places and holds nothing.
int32_t FetchSubBlock(GifDocument *doc, GifPage *page, uint8_t *out, int32_t room) {
    if (!GifSeekOrLose(doc, page->dataPos)) return KavErrSeek;
    uint8_t length = 0;
    int32_t rc = GifReadExact(doc, &length, 1);
    const bool direct = length <= room;
    if (rc == 0 && length > 0) rc = GifReadExact(doc, direct ? out : page->block, length);
    if (rc != 0) return rc;
    page->dataPos += length + 1;
    if (direct) return length;
    page->blockLen = length;
    page->blockPos = 0;
    return 0;
}

}  // namespace

extern "C" {

int KAV_CALL KavGifPageRead(GifPage *page, void *buffer, int32_t count) {
    GifDocument *doc = page->doc;
    // A write page has no read state; its data is not handed back.
    if (GifPageIsWrite(page)) return GifFailTransfer(doc, KavErrInvalidParameter);
    auto *out = static_cast<uint8_t *>(buffer);
    int32_t copied = 0;
    int32_t remaining = count;
    while (remaining > 0) {
        if (page->blockLen < 0) {
            if (page->dataPos >= PageEndOf(doc, page->pageIndex)) {
                if (copied > 0) return copied;
                return GifFailTransfer(doc, KavErrPageEnd);
            }
            const int32_t placed = FetchSubBlock(doc, page, out + copied, remaining);
            if (placed < 0) return GifFailTransfer(doc, placed);
            copied += placed;
            remaining -= placed;
            continue;
        }
        const int32_t avail = page->blockLen - page->blockPos;
        if (avail > remaining) {
            std::memcpy(out + copied, page->block + page->blockPos, static_cast<size_t>(remaining));
            page->blockPos = static_cast<int16_t>(page->blockPos + remaining);
            return count;
        }
        std::memcpy(out + copied, page->block + page->blockPos, static_cast<size_t>(avail));
        copied += avail;
        remaining -= avail;
        page->blockLen = page->blockPos = -1;
    }
    return copied;
}

int KAV_CALL KavGifPageWrite(GifPage *page, const void *data, uint32_t count) {
    GifDocument *doc = page->doc;
    // A read page has no write state; writing into it would corrupt the file.
    if (!GifPageIsWrite(page)) return GifFailTransfer(doc, KavErrInvalidParameter);
    const int k = page->pageIndex;
    if (!page->descriptorDone) {
        // A page written over in place may change length and would run into
        // the pages behind it: only the last page can be rewritten.
        if (k < doc->pageCount) return GifRecordError(doc, KavErrNotGif);
        WriteImage image;
        CarriedBlocks blocks;
        int32_t rc = ImageOfPage(page, image, blocks);
        if (rc != 0) return GifRecordError(doc, rc);
        rc = GifCheckWriteImage(doc, image);
        if (rc != 0) return rc;  // refused before anything was written
        int32_t dataStart = 0;
        if (!doc->headerValid && k == 1) {
            rc = GifWriteFirstDescriptor(doc, image, dataStart);
            page->blocksStart = ImageControlOf(doc, 1).at >= 0 ? ImageControlOf(doc, 1).at : PageStartOf(doc, 1);
        } else {
            // Until the page is finished the file must read as it did: it
            // ends where the page starts, on a trailer written there first
            // unless one stands there already. Page 1 has no page before it
            // to keep.
            const int32_t start = BlocksStartOf(doc, k, image);
            if (start < 0) return GifRecordError(doc, KavErrNotGif);  // refused before anything was written
            int32_t separatorAt = start;
            int32_t controlAt = -1;
            uint8_t firstByte = GifImageSeparator;
            if (k > 1 && doc->trailerAt != start) rc = GifEndFileAt(doc, start);
            if (rc == 0) rc = GifWriteNextDescriptor(doc, start, image, dataStart, separatorAt, firstByte, controlAt);
            if (rc == 0) {
                page->blocksStart = start;
                page->firstByte = firstByte;
                PageStartOf(doc, k) = separatorAt;
                if (controlAt >= 0) ImageControlOf(doc, k) = {controlAt, image.control.Block()};
                else if (k > doc->pageCount) ImageControlOf(doc, k) = {};
            }
        }
        if (rc != 0) {
            GifPageWriteFailed(page, doc->lastError);
            return rc;
        }
        page->dataPos = page->dataStart = dataStart;
        page->descriptorDone = 1;
        // The page's data ends right after its code size byte so far.
        PageEndOf(doc, k) = page->dataPos;
    }
    if (!GifSeekOrLose(doc, page->dataPos)) {
        GifPageWriteFailed(page, KavErrSeek);
        return -1;
    }
    const int32_t rc = GifWriteSubBlocks(doc, static_cast<const uint8_t *>(data), count);
    if (rc < 0) {
        GifPageWriteFailed(page, rc);
        return -1;
    }
    page->dataPos = PageEndOf(doc, k) = doc->filePos;
    // The host wrote again what failed before (or chose to go on without
    // it): the page is finished at close once more.
    page->writeFailure = 0;
    return static_cast<int>(count);
}

}  // extern "C"
