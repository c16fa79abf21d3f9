// Everything of a written GIF file around the data sub-blocks: header,
// colour tables, image descriptors and code size bytes, and the header
// rewritten as pages are closed.
#include "gif/writer.h"

#include <cstring>

#include "doc/transfer.h"
#include "gif/scanner.h"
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
constexpr size_t ControlBlockBytes = GifControlBlockBytes;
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

bool BitsUsable(int32_t bits) { return bits >= 1 && bits <= 8; }

// The bits of the colour table written for an image: those of its bits per
// sample, or with TagKeepTables those of its colour map's own entries
// (rounded up to a power of two, at least two entries).
int TableBitsOf(const WriteImage &image) {
    if (!image.ownTable || image.photometric != PhotometricPalette) return image.bits;
    const int32_t entries = ColorMapCount(image.colorMap) / 3;
    if (entries <= 0 || entries > (1 << GifMaxTableBits)) return image.bits;
    int bits = 1;
    while ((1 << bits) < entries) ++bits;
    return bits;
}

int CodeSizeOf(const WriteImage &image) {
    return image.codeSize > 0 ? image.codeSize : GifCodeSizeFor(image.bits);
}

// An image descriptor's packed byte: the local table when there is one,
// and the interlace bit.
uint8_t ImagePacked(const WriteImage &image, bool local, int tableBits) {
    uint8_t packed = local ? GifTablePacked(tableBits) : 0;
    if (local && image.sorted) packed |= GifPackedImageSorted;
    if (image.interlaced) packed |= GifPackedInterlaced;
    return packed;
}

// Descriptor, the local table when there is one, code size byte.
int32_t WriteImageStart(GifDocument *doc, const WriteImage &image, uint8_t packed,
                        const uint8_t *localTable, int tableBits) {
    uint8_t descriptor[GifImageDescriptorSize];
    GifImageDescriptor{static_cast<uint16_t>(image.left), static_cast<uint16_t>(image.top),
                       static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), packed}
        .Store(descriptor);
    const uint8_t codeSize = static_cast<uint8_t>(CodeSizeOf(image));
    int32_t rc = WriteAll(doc, descriptor, sizeof descriptor);
    if (rc == 0 && localTable) rc = WriteAll(doc, localTable, GifColorTableBytes(tableBits));
    if (rc == 0) rc = WriteAll(doc, &codeSize, 1);
    return rc;
}

// The bytes in front of an image's descriptor: its carried blocks with the
// graphic control block at its offset in them (or last), then the image
// separator. Without carried blocks: the control block and the separator.
struct LeadBytes {
    uint8_t inline_[ControlBlockBytes + 1];
    uint8_t *bytes = inline_;
    int32_t size = 0;
    int32_t controlAt = -1;  // offset of the graphic control block, -1: none
    LeadBytes() = default;
    LeadBytes(const LeadBytes &) = delete;
    LeadBytes &operator=(const LeadBytes &) = delete;
    ~LeadBytes() {
        if (bytes != inline_) platform::LocalBlockFree(bytes);
    }
};

// The graphic control block carried at `at` of the blocks when it says what
// the page's tags say: then its own bytes are written, all of them.
bool CarriedControlMatches(const CarriedBlocks &carried, int32_t at, const WriteControl &control) {
    if (at < 0 || carried.size - at < static_cast<int32_t>(ControlBlockBytes)) return false;
    const uint8_t *bytes = carried.bytes + at;
    GifGraphicControl block;
    if (bytes[0] != GifExtensionIntroducer || bytes[1] != GifLabelGraphicControl ||
        !GifGraphicControl::Parse(bytes + 2, block))
        return false;
    const GifGraphicControl wanted = control.Block();
    return block.Transparent() == wanted.Transparent() && block.UserInput() == wanted.UserInput() &&
           block.Disposal() == wanted.Disposal() && block.delay == wanted.delay &&
           (!wanted.Transparent() || block.transparent == wanted.transparent);
}

int32_t BuildLead(const WriteImage &image, LeadBytes &lead) {
    const CarriedBlocks *carried = image.blocks;
    const int32_t carriedBytes = carried ? carried->size : 0;
    // A graphic control block among the carried ones is the page's own:
    // kept as it stands, replaced by the tags' or left out.
    const int32_t carriedAt = carried ? carried->controlAt : -1;
    const bool carriesControl = carriedAt >= 0 && carriedBytes - carriedAt >= static_cast<int32_t>(ControlBlockBytes);
    const bool keepCarried = carriesControl && image.control.present &&
                             CarriedControlMatches(*carried, carriedAt, image.control);
    const int32_t dropped = carriesControl ? static_cast<int32_t>(ControlBlockBytes) : 0;
    const int32_t control = image.control.present && !keepCarried ? static_cast<int32_t>(ControlBlockBytes) : 0;
    lead.size = carriedBytes - (keepCarried ? 0 : dropped) + control + 1;
    if (lead.size > static_cast<int32_t>(sizeof lead.inline_)) {
        lead.bytes = static_cast<uint8_t *>(platform::LocalBlockAlloc(static_cast<size_t>(lead.size), false));
        if (!lead.bytes) {
            lead.bytes = lead.inline_;
            return KavErrNoMemory;
        }
    }
    const int32_t at = carriesControl ? carriedAt : carriedBytes;
    if (keepCarried) {
        std::memcpy(lead.bytes, carried->bytes, static_cast<size_t>(carriedBytes));
        lead.controlAt = at;
    } else {
        if (at > 0) std::memcpy(lead.bytes, carried->bytes, static_cast<size_t>(at));
        if (control) {
            lead.controlAt = at;
            StoreControlBlock(lead.bytes + at, image.control);
        }
        const int32_t after = at + dropped;
        if (carriedBytes > after)
            std::memcpy(lead.bytes + at + control, carried->bytes + after, static_cast<size_t>(carriedBytes - after));
    }
    lead.bytes[lead.size - 1] = GifImageSeparator;
    return 0;
}

// With TagKeepTables, the header's table, its sort flag and the colour
// resolution as the host's document tags give them; absent tags keep what
// page 1 made. 0, or -4453 for a value its field cannot hold.
int32_t ReadKeptHeader(GifDocument *doc, GifScreenDescriptor &screen, uint8_t *globalArea) {
    if (Tag *map = TagListFind(doc->docTags, TagGlobalColorMap)) {
        const int32_t count = ColorMapCount(map);
        if (count % 3 != 0 || count > MaxColorMapValues) return KavErrNotGif;
        const uint8_t resolution = screen.packed & GifPackedResolution;
        if (count == 0) {
            screen.packed = resolution;  // no global table
        } else {
            int bits = 1;
            while ((1 << bits) < count / 3) ++bits;
            std::memset(globalArea, 0, ColorTableAreaSize);
            FillFromColorMap(globalArea, map);
            screen.packed = static_cast<uint8_t>(GifTablePacked(bits) | resolution);
        }
    }
    int32_t value = 0;
    if (DocumentValue(doc, TagGlobalTableSorted, value) && value != 0 && screen.Table().present)
        screen.packed |= GifPackedScreenSorted;
    if (DocumentValue(doc, TagColorResolution, value)) {
        if (!BitsUsable(value)) return KavErrNotGif;
        screen.SetResolutionBits(value);
        doc->resolutionFixed = 1;
    }
    return 0;
}


}  // namespace

CarriedBlocks::~CarriedBlocks() {
    if (bytes) platform::LocalBlockFree(bytes);
}

int32_t GifReadBlocksTag(Tag *tag, CarriedBlocks &out) {
    if (!tag) return 0;
    int32_t count = 0;
    int32_t rc = TagGetCount(tag, &count);
    if (rc != 0) return rc;
    out.present = true;
    if (count <= 0) return 0;
    out.bytes = static_cast<uint8_t *>(platform::LocalBlockAlloc(static_cast<size_t>(count), false));
    if (!out.bytes) return KavErrNoMemory;
    rc = TagGetValues(tag, 0, TagTypeAscii, count, out.bytes);
    if (rc != 0) return rc;
    out.size = count;
    return 0;
}

bool GifBlocksWellFormed(const uint8_t *bytes, int32_t size, int32_t boundary) {
    if (boundary > size) return false;
    bool boundaryMet = boundary < 0 || boundary == size;
    int32_t i = 0;
    while (i < size) {
        if (i == boundary) boundaryMet = true;
        if (bytes[i] != GifExtensionIntroducer || size - i < 2) return false;
        // Shaped as the scan reads them, so that every block a file gave
        // goes back: the fixed part taken as it stands, then sub-blocks.
        const GifExtensionShape shape = GifExtensionShapeOf(bytes[i + 1]);
        i += 2;
        if (shape.fixedBytes > size - i) return false;
        i += shape.fixedBytes;
        while (shape.subBlocks) {
            if (i >= size) return false;
            const int32_t n = bytes[i++];
            if (n == 0) break;
            if (n > size - i) return false;
            i += n;
        }
    }
    return boundaryMet;
}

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
                      ControlFits(image.control) && (image.codeSize < 0 || BitsUsable(image.codeSize)) &&
                      (!image.blocks || GifBlocksWellFormed(image.blocks->bytes, image.blocks->size, image.blocks->controlAt));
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
    const int tableBits = TableBitsOf(image);
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(header);
    screen.packed = GifTablePacked(tableBits);
    screen.SetResolutionBits(image.bits);
    screen.width = static_cast<uint16_t>(GifScreenExtent(doc, image.left, image.width));
    screen.height = static_cast<uint16_t>(GifScreenExtent(doc, image.top, image.height));
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, tableBits, image.photometric, image.colorMap);
    uint8_t global[ColorTableAreaSize];
    std::memcpy(global, area, sizeof global);
    LeadBlocks lead;
    const bool carried = image.blocks && image.blocks->present;
    if (doc->reportDetails) {
        int32_t details = ReadLeadDetails(doc, screen, lead);
        if (details == 0 && doc->keepTables) details = ReadKeptHeader(doc, screen, global);
        if (details != 0) return GifRecordError(doc, details);
        // Page 1's carried blocks are the file's own loop and comment blocks.
        if (carried) {
            lead.loopCount = -1;
            lead.hasComment = false;
        }
        // A page that carries the file's own blocks comes with the file's
        // own version, which stands as it is (an old file may hold blocks
        // of the newer version); otherwise blocks make a GIF89a.
        if (carried && doc->keepTables) header[4] = image.version89a ? '9' : '7';
        else if (lead.Any() || image.control.present || (carried && image.blocks->size > 0) || image.version89a)
            MarkGif89a(header);
    }
    screen.Store(header);
    const GifColorTable globalTable = screen.Table();
    const uint32_t tableBytes = globalTable.present ? globalTable.Bytes() : 0;
    std::memcpy(header + HeaderColorTableOffset, global, tableBytes);
    LeadBytes front;
    if (BuildLead(image, front) != 0) return GifRecordError(doc, KavErrNoMemory);

    if (!GifSeekTo(doc, 0)) return GifRecordError(doc, KavErrSeek);
    int32_t rc = WriteAll(doc, header, GifHeaderSize);
    if (rc == 0 && tableBytes > 0) rc = WriteAll(doc, header + HeaderColorTableOffset, tableBytes);
    if (rc != 0) return rc;
    const int32_t afterHeader = doc->filePos;
    if (lead.Any()) rc = WriteLeadBlocks(doc, lead);
    if (rc != 0) return rc;
    const int32_t frontAt = doc->filePos;
    // A new file holds no page to keep readable, so its separator goes
    // first; the global table serves the first image unless it asks for
    // its own.
    rc = WriteAll(doc, front.bytes, static_cast<uint32_t>(front.size));
    if (rc != 0) return rc;
    PageStartOf(doc, 1) = doc->filePos - 1;
    doc->leadBytes = PageStartOf(doc, 1) - afterHeader;
    GifImageControl control;
    if (front.controlAt >= 0) control = {frontAt + front.controlAt, image.control.Block()};
    ImageControlOf(doc, 1) = control;
    const bool local = image.localTable == 1;
    rc = WriteImageStart(doc, image, ImagePacked(image, local, tableBits), local ? area : nullptr, tableBits);
    if (rc != 0) return rc;
    dataStart = doc->filePos;
    doc->headerValid = 1;
    return 0;
}

int32_t GifWriteNextDescriptor(GifDocument *doc, int32_t pageStart, const WriteImage &image,
                               int32_t &dataStart, int32_t &separatorAt, uint8_t &firstByte,
                               int32_t &controlAt) {
    const int tableBits = TableBitsOf(image);
    const bool local = image.localTable != 0;
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, tableBits, image.photometric, image.colorMap);
    LeadBytes front;
    if (BuildLead(image, front) != 0) return GifRecordError(doc, KavErrNoMemory);
    // The separator's byte at pageStart is left as it is, the trailer of the
    // file before the page: it is written last, when the page is finished.
    // A trailer known beyond it is about to be written over.
    if (doc->trailerAt > pageStart) doc->trailerAt = -1;
    if (!GifSeekTo(doc, pageStart + 1)) {
        GifRecordError(doc, KavErrSeek);
        return -1;
    }
    // The blocks after the first byte, then the separator: the file still
    // ends at pageStart, so none of it is read before the page is whole.
    int32_t rc = front.size > 1 ? WriteAll(doc, front.bytes + 1, static_cast<uint32_t>(front.size - 1)) : 0;
    firstByte = front.bytes[0];
    separatorAt = pageStart + front.size - 1;
    controlAt = front.controlAt >= 0 ? pageStart + front.controlAt : -1;
    if (front.size > 1 && !(image.blocks && doc->keepTables)) MarkGif89a(doc->header);
    if (rc == 0) rc = WriteImageStart(doc, image, ImagePacked(image, local, tableBits), local ? area : nullptr, tableBits);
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
    if (!doc->resolutionFixed) screen.SetResolutionBits(bits);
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

int32_t GifWriteTrailingBlocks(GifDocument *doc) {
    if (!doc->carryBlocks || doc->pagesFinished == 0 || doc->trailerAt < 0) return 0;
    CarriedBlocks blocks;
    int32_t rc = GifReadBlocksTag(TagListFind(doc->docTags, TagTrailingBlocks), blocks);
    if (rc != 0) return GifRecordError(doc, rc);
    if (blocks.size == 0) return 0;
    if (!GifBlocksWellFormed(blocks.bytes, blocks.size, -1)) return GifRecordError(doc, KavErrNotGif);
    // Everything past the old trailer first, its own byte last.
    const int32_t at = doc->trailerAt;
    if (!GifSeekTo(doc, at + 1)) return GifRecordError(doc, KavErrSeek);
    rc = WriteAll(doc, blocks.bytes + 1, static_cast<uint32_t>(blocks.size - 1));
    if (rc == 0) rc = WriteAll(doc, &GifTrailer, 1);
    if (rc != 0) return rc;
    if (!GifSeekTo(doc, at)) return GifRecordError(doc, KavErrSeek);
    rc = WriteAll(doc, blocks.bytes, 1);
    if (rc != 0) return rc;
    doc->trailerAt = at + blocks.size;
    return 0;
}
