// Everything of a written GIF file around the data sub-blocks: header,
// colour tables, image descriptors and code size bytes, and the header
// rewritten as pages are closed.
#include "gif/writer.h"

#include <cstring>

#include "doc/transfer.h"
#include "abi/errors.h"
#include "abi/gifformat.h"
#include "platform/platform.h"

namespace {

constexpr int32_t MaxColorMapValues = GifMaxColorTableBytes;  // a value per table byte

int32_t ColorMapCount(Tag *colorMap) {
    int32_t count = 0;
    if (TagGetCount(colorMap, &count) != 0) return 0;
    return count;
}

bool Fits16(int32_t value) { return value >= 0 && value <= 0xFFFF; }
int32_t WriteAll(GifDocument *doc, const void *data, uint32_t n) {
    const int32_t rc = GifWriteBytes(doc, data, n);
    return rc < 0 ? GifRecordError(doc, rc) : 0;
}

bool Fits8(int32_t value) { return value >= 0 && value <= 0xFF; }

bool ControlFits(const WriteControl &c) {
    return !c.present || ((!c.transparency || Fits8(c.transparent)) && Fits16(c.delay) &&
                          c.disposal >= 0 && c.disposal <= GifGraphicControl::DisposalMask &&
                          (c.userInput == 0 || c.userInput == 1));
}

// The introducer, label and block of an image's graphic control.
constexpr size_t ControlBlockBytes = 2 + GifGraphicControlSize;
void StoreControlBlock(uint8_t *bytes, const WriteControl &c) {
    bytes[0] = GifExtensionIntroducer;
    bytes[1] = GifLabelGraphicControl;
    c.Block().Store(bytes + 2);
}

void MarkGif89a(uint8_t *header) { header[4] = '9'; }

// A document tag's value; false when the list has no such tag or it no value.
bool DocumentValue(GifDocument *doc, int number, int32_t &value) {
    return TagGetValue(TagListFind(doc->docTags, number), &value) == 0;
}

// What a new file with the GIF details carries between its global colour
// table and page 1, from the document tags.
struct LeadBlocks {
    int32_t loopCount = -1;  // -1: no loop block
    bool hasComment = false;
    uint8_t *comment = nullptr;  // GifCommentLimit bytes
    uint32_t commentBytes = 0;
    LeadBlocks() = default;
    LeadBlocks(const LeadBlocks &) = delete;
    LeadBlocks &operator=(const LeadBlocks &) = delete;
    ~LeadBlocks() {
        if (comment) platform::LocalBlockFree(comment);
    }
    bool Any() const { return loopCount >= 0 || hasComment; }
};

// The text of tag 2348 up to its first NUL, cut at GifCommentLimit bytes.
int32_t ReadCommentTag(Tag *tag, LeadBlocks &lead) {
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return 0;
    lead.hasComment = true;
    const int32_t n = count < GifCommentLimit ? count : GifCommentLimit;
    lead.comment = static_cast<uint8_t *>(platform::LocalBlockAlloc(GifCommentLimit, false));
    if (!lead.comment) return KavErrNoMemory;
    const int32_t rc = TagGetValues(tag, 0, TagTypeAscii, n, lead.comment);
    if (rc != 0) return rc;
    const void *nul = std::memchr(lead.comment, 0, static_cast<size_t>(n));
    lead.commentBytes = static_cast<uint32_t>(nul ? static_cast<const uint8_t *>(nul) - lead.comment : n);
    return 0;
}

// Takes the document's details into the screen descriptor and `lead`; 0,
// -4453 for a value its field cannot hold, or the code of a failed tag read.
int32_t ReadLeadDetails(GifDocument *doc, GifScreenDescriptor &screen, LeadBlocks &lead) {
    int32_t value = 0;
    if (DocumentValue(doc, TagLoopCount, value)) {
        if (!Fits16(value)) return KavErrNotGif;
        lead.loopCount = value;
    }
    if (DocumentValue(doc, TagBackgroundIndex, value)) {
        if (!Fits8(value)) return KavErrNotGif;
        screen.background = static_cast<uint8_t>(value);
    }
    if (DocumentValue(doc, TagPixelAspect, value)) {
        if (!Fits8(value)) return KavErrNotGif;
        screen.aspect = static_cast<uint8_t>(value);
    }
    // A screen asked larger than page 1's reach keeps its margin; later
    // pages only grow it.
    if (DocumentValue(doc, TagScreenWidth, value)) {
        if (!Fits16(value)) return KavErrNotGif;
        if (value > screen.width) screen.width = static_cast<uint16_t>(value);
    }
    if (DocumentValue(doc, TagScreenHeight, value)) {
        if (!Fits16(value)) return KavErrNotGif;
        if (value > screen.height) screen.height = static_cast<uint16_t>(value);
    }
    return ReadCommentTag(TagListFind(doc->docTags, TagComment), lead);
}

// The loop block, then the comment block.
int32_t WriteLeadBlocks(GifDocument *doc, const LeadBlocks &lead) {
    int32_t rc = 0;
    if (lead.loopCount >= 0) {
        uint8_t loop[3 + GifApplicationBlockSize + 5] = {GifExtensionIntroducer, GifLabelApplication,
                                                          GifApplicationBlockSize};
        std::memcpy(loop + 3, GifLoopIdentifiers[0], GifApplicationBlockSize);
        uint8_t *sub = loop + 3 + GifApplicationBlockSize;
        sub[0] = GifLoopSubBlockSize;
        sub[1] = GifLoopSubBlockId;
        GifPut16(sub + 2, static_cast<uint32_t>(lead.loopCount));
        sub[4] = GifBlockTerminator;
        rc = WriteAll(doc, loop, sizeof loop);
    }
    if (rc == 0 && lead.hasComment) {
        static constexpr uint8_t CommentStart[2] = {GifExtensionIntroducer, GifLabelComment};
        rc = WriteAll(doc, CommentStart, sizeof CommentStart);
        if (rc == 0) rc = GifWriteSubBlocks(doc, lead.comment, lead.commentBytes);
        if (rc < 0) return GifRecordError(doc, rc);
        rc = WriteAll(doc, &GifBlockTerminator, 1);
    }
    return rc;
}
bool BitsUsable(int32_t bits) { return bits >= 1 && bits <= 8; }

// Descriptor, the local table when there is one, code size byte.
int32_t WriteImageStart(GifDocument *doc, const WriteImage &image, uint8_t packed,
                        const uint8_t *localTable) {
    uint8_t descriptor[GifImageDescriptorSize];
    GifImageDescriptor{static_cast<uint16_t>(image.left), static_cast<uint16_t>(image.top),
                       static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), packed}
        .Store(descriptor);
    const uint8_t codeSize = static_cast<uint8_t>(GifCodeSizeFor(image.bits));
    int32_t rc = WriteAll(doc, descriptor, sizeof descriptor);
    if (rc == 0 && localTable) rc = WriteAll(doc, localTable, GifColorTableBytes(image.bits));
    if (rc == 0) rc = WriteAll(doc, &codeSize, 1);
    return rc;
}

void FillFromColorMap(uint8_t *area, Tag *colorMap) {
    const int32_t count = ColorMapCount(colorMap);
    if (count % 3 != 0 || count > MaxColorMapValues) return;
    const int m = count / 3;
    for (int component = 0; component < 3; ++component) {
        for (int k = 0; k < m; ++k) {
            uint16_t value = 0;
            TagGetValues(colorMap, component * m + k, TagTypeShort, 1, &value);
            area[3 * k + component] = static_cast<uint8_t>(value >> 8);
        }
    }
}

}  // namespace

GifGraphicControl WriteControl::Block() const {
    GifGraphicControl block;
    block.packed = GifGraphicControl::PackedOf(disposal, userInput != 0, transparency);
    block.delay = static_cast<uint16_t>(delay);
    block.transparent = static_cast<uint8_t>(transparency ? transparent : 0);
    return block;
}

int32_t GifWriteSubBlocks(GifDocument *doc, const uint8_t *data, uint32_t count) {
    while (count > 0) {
        const uint8_t n = static_cast<uint8_t>(count < GifMaxSubBlockBytes ? count : GifMaxSubBlockBytes);
        int32_t rc = GifWriteBytes(doc, &n, 1);
        if (rc >= 0) rc = GifWriteBytes(doc, data, n);
        if (rc < 0) return rc;
        data += n;
        count -= n;
    }
    return 0;
}

int32_t GifScreenExtent(const GifDocument *doc, int32_t offset, int32_t size) {
    return doc->reportDetails ? offset + size : size;
}

// A page whose sizes GIF cannot hold is refused before anything is written
// rather than written corrupt. With the details the screen must also reach
// the page's far edges, so their sum has to fit a screen field as well.
int32_t GifCheckWriteImage(GifDocument *doc, const WriteImage &image) {
    const bool fits = BitsUsable(image.bits) && Fits16(image.left) && Fits16(image.top) &&
                      Fits16(image.width) && Fits16(image.height) &&
                      Fits16(GifScreenExtent(doc, image.left, image.width)) &&
                      Fits16(GifScreenExtent(doc, image.top, image.height)) &&
                      (image.photometric != PhotometricPalette || ColorMapCount(image.colorMap) <= MaxColorMapValues) &&
                      ControlFits(image.control);
    return fits ? 0 : GifRecordError(doc, KavErrNotGif);
}

void GifBuildPalette(uint8_t *area, int bits, int32_t photometric, Tag *colorMap) {
    std::memset(area, 0, ColorTableAreaSize);
    if (!BitsUsable(bits)) return;
    const int n = 1 << bits;
    if (photometric == PhotometricWhiteIsZero || photometric == PhotometricBlackIsZero) {
        for (int k = 0; k < n; ++k) {
            const int level = 255 * k / (n - 1);
            std::memset(area + 3 * k, photometric == PhotometricWhiteIsZero ? 255 - level : level, 3);
        }
    } else if (photometric == PhotometricPalette) {
        FillFromColorMap(area, colorMap);
    }
}

int32_t GifWriteFirstDescriptor(GifDocument *doc, const WriteImage &image, int32_t &dataStart) {
    uint8_t *header = doc->header;
    // A global table of the image's colours, and a colour resolution to match.
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(header);
    screen.packed = GifTablePacked(image.bits);
    screen.SetResolutionBits(image.bits);
    screen.width = static_cast<uint16_t>(GifScreenExtent(doc, image.left, image.width));
    screen.height = static_cast<uint16_t>(GifScreenExtent(doc, image.top, image.height));
    LeadBlocks lead;
    if (doc->reportDetails) {
        const int32_t details = ReadLeadDetails(doc, screen, lead);
        if (details != 0) return GifRecordError(doc, details);
        if (lead.Any() || image.control.present) MarkGif89a(header);
    }
    screen.Store(header);
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, image.bits, image.photometric, image.colorMap);
    const uint32_t tableBytes = GifColorTableBytes(image.bits);
    std::memcpy(header + HeaderColorTableOffset, area, tableBytes);

    if (!GifSeekTo(doc, 0)) return GifRecordError(doc, KavErrSeek);
    int32_t rc = WriteAll(doc, header, GifHeaderSize);
    if (rc == 0) rc = WriteAll(doc, header + HeaderColorTableOffset, tableBytes);
    if (rc != 0) return rc;
    const int32_t afterHeader = doc->filePos;
    if (lead.Any()) rc = WriteLeadBlocks(doc, lead);
    GifImageControl control;
    if (rc == 0 && image.control.present) {
        control = {doc->filePos, image.control.Block()};
        uint8_t block[ControlBlockBytes];
        StoreControlBlock(block, image.control);
        rc = WriteAll(doc, block, sizeof block);
    }
    if (rc != 0) return rc;
    PageStartOf(doc, 1) = doc->filePos;
    doc->leadBytes = doc->filePos - afterHeader;
    doc->imageControl[0] = control;
    // The global table serves the first image: no local one. A new file
    // holds no page to keep readable, so its separator goes first.
    rc = WriteAll(doc, &GifImageSeparator, 1);
    if (rc == 0) rc = WriteImageStart(doc, image, 0, nullptr);
    if (rc != 0) return rc;
    dataStart = doc->filePos;
    doc->headerValid = 1;
    return 0;
}

int32_t GifWriteNextDescriptor(GifDocument *doc, int32_t pageStart, const WriteImage &image,
                               int32_t &dataStart, int32_t &separatorAt) {
    const uint8_t packed = GifTablePacked(image.bits);
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, image.bits, image.photometric, image.colorMap);
    // The separator's byte at pageStart is left as it is, the trailer of the
    // file before the page: it is written last, when the page is finished.
    // A trailer known beyond it is about to be written over.
    if (doc->trailerAt > pageStart) doc->trailerAt = -1;
    if (!GifSeekTo(doc, pageStart + 1)) {
        GifRecordError(doc, KavErrSeek);
        return -1;
    }
    int32_t rc = 0;
    separatorAt = pageStart;
    if (image.control.present) {
        // The block after its introducer, then the separator: the file
        // still ends at pageStart, so neither is read before the page is whole.
        uint8_t block[ControlBlockBytes];
        StoreControlBlock(block, image.control);
        uint8_t tail[ControlBlockBytes];
        std::memcpy(tail, block + 1, ControlBlockBytes - 1);
        tail[ControlBlockBytes - 1] = GifImageSeparator;
        rc = WriteAll(doc, tail, sizeof tail);
        separatorAt = pageStart + static_cast<int32_t>(ControlBlockBytes);
        MarkGif89a(doc->header);
    }
    if (rc == 0) rc = WriteImageStart(doc, image, packed, area);
    if (rc != 0) return rc;
    dataStart = doc->filePos;
    return 0;
}

int32_t GifEndFileAt(GifDocument *doc, int32_t offset) {
    if (!GifSeekTo(doc, offset)) {
        GifRecordError(doc, KavErrSeek);
        return -1;
    }
    const int32_t rc = WriteAll(doc, &GifTrailer, 1);
    if (rc == 0) doc->trailerAt = offset;
    return rc;
}

int32_t GifGrowScreen(GifDocument *doc, int32_t bits, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
    // Tags changed after the data was written may no longer fit a header.
    if (!BitsUsable(bits) || !Fits16(width) || !Fits16(height)) return GifRecordError(doc, KavErrNotGif);
    if (doc->reportDetails && (!Fits16(left) || !Fits16(top))) return GifRecordError(doc, KavErrNotGif);
    width = GifScreenExtent(doc, left, width);
    height = GifScreenExtent(doc, top, height);
    if (!Fits16(width) || !Fits16(height)) return GifRecordError(doc, KavErrNotGif);
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(doc->header);
    screen.SetResolutionBits(bits);
    if (width > screen.width) screen.width = static_cast<uint16_t>(width);
    if (height > screen.height) screen.height = static_cast<uint16_t>(height);
    screen.Store(doc->header);
    return GifRewriteHeader(doc);
}

int32_t GifRewriteHeader(GifDocument *doc) {
    if (!GifSeekTo(doc, 0)) return GifRecordError(doc, KavErrSeek);
    const uint8_t *header = doc->header;
    const GifColorTable global = GifScreenDescriptor::Parse(header).Table();
    int32_t rc = WriteAll(doc, header, GifHeaderSize);
    if (rc == 0 && global.present) rc = WriteAll(doc, header + HeaderColorTableOffset, global.Bytes());
    if (rc != 0) return rc;
    // Page 1 of a file the driver wrote begins right after the header; in an
    // opened file it may begin behind extension blocks, where the scan found it.
    if (doc->creating) PageStartOf(doc, 1) = doc->filePos + doc->leadBytes;
    return 0;
}
