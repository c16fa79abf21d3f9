#include "page/pagetags.h"

#include <algorithm>
#include <cstring>

#include "doc/transfer.h"
#include "page/pageops.h"
#include "platform/platform.h"

namespace {

// A tag just created and handed to the list; null when the list refused it
// (the list disposes of a refused tag, so it must not be touched again).
Tag *AddPageTag(GifPage *page, int number, int type, int32_t &status) {
    Tag *tag = TagNew(number, type, 0);
    status = TagListAdd(page->pageTags, tag);
    return status == 0 ? tag : nullptr;
}

// TIFF colour map layout: all reds, then all greens, then all blues, each
// byte widened to 16 bits so that 255 becomes 65535.
void FillColorMap(Tag *colorMap, const uint8_t *table, int entries) {
    for (int component = 0; component < 3; ++component) {
        for (int k = 0; k < entries; ++k) {
            const uint16_t value = static_cast<uint16_t>(table[3 * k + component] * 257);
            TagSetValues(colorMap, component * entries + k, TagTypeShort, 1, &value);
        }
    }
}

int32_t SizeAndFillColorMap(Tag *colorMap, const uint8_t *table, int bits) {
    const int entries = 1 << bits;
    const int32_t rc = TagSetCount(colorMap, 3 * entries);
    if (rc != 0) return rc;
    FillColorMap(colorMap, table, entries);
    return 0;
}

// A two-entry table of exactly black and white says which of them is zero.
void ApplyBlackAndWhite(Tag *photometric, const uint8_t *table) {
    if (!photometric) return;
    static constexpr uint8_t BlackWhite[6] = {0, 0, 0, 255, 255, 255};
    static constexpr uint8_t WhiteBlack[6] = {255, 255, 255, 0, 0, 0};
    bool blackFirst = true, whiteFirst = true;
    for (int i = 0; i < 6; ++i) {
        blackFirst = blackFirst && table[i] == BlackWhite[i];
        whiteFirst = whiteFirst && table[i] == WhiteBlack[i];
    }
    if (blackFirst) TagSetValue(photometric, PhotometricBlackIsZero);
    if (whiteFirst) TagSetValue(photometric, PhotometricWhiteIsZero);
}

// The host decodes and encodes with the LZW code size that bits per sample
// implies (2 for 1 bit), so the bits reported must be the image's own code
// size whenever a table's bits would imply another one:
// - larger (some encoders write 8 whatever the table): the table is padded
//   with black to the code size's entries;
// - smaller, but at least 2 (a table of 8 colours of which the image uses
//   the first 4): the table is cut to the code size's entries, which loses
//   nothing, since the stream cannot name an index at or above its clear code.
// A copy of the LZW bytes is then written with the same code size. A 1-bit
// table keeps its code size 2, and sizes no encoder can use (0, 1, above 8)
// leave the table's bits.
int32_t MatchCodeSize(GifDocument *doc, GifPage *page, const uint8_t *descriptor) {
    const ColorTableShape local = ColorTableShapeOf(GifImageDescriptor::Parse(descriptor).packed);
    const ColorTableShape screen = ColorTableShapeOf(GifScreenDescriptor::Parse(doc->header).packed);
    const ColorTableShape &shape = local.present ? local : screen;
    const int codeSize = descriptor[DescriptorCodeSizeOffset];
    if (codeSize < 2 || codeSize > GifMaxTableBits || codeSize == GifCodeSizeFor(shape.bits)) return 0;
    TagSetValue(page->bitsTag, codeSize);
    if (!shape.present) return 0;
    uint8_t table[GifMaxColorTableBytes] = {};
    const uint8_t *source = local.present ? descriptor + DescriptorColorTableOffset : doc->header + HeaderColorTableOffset;
    std::memcpy(table, source, 3 * static_cast<size_t>(std::min(shape.entries, 1 << codeSize)));
    if (page->photometricTag) TagSetValue(page->photometricTag, PhotometricPalette);
    return SizeAndFillColorMap(page->colorMapTag, table, codeSize);
}

struct PlainTag {
    int number;
    int type;
    Tag *GifPage::*kept;  // null: only in the list
};

// After the photometric and colour map tags, in the order they are added.
constexpr PlainTag PlainTags[] = {
    {TagBitsPerSample, TagTypeLong, &GifPage::bitsTag},
    {TagSamplesPerPixel, TagTypeLong, nullptr},
    {TagXPosition, TagTypeLong, &GifPage::leftTag},
    {TagYPosition, TagTypeLong, &GifPage::topTag},
    {TagImageWidth, TagTypeLong, &GifPage::widthTag},
    {TagImageLength, TagTypeLong, &GifPage::heightTag},
    {TagCompression, TagTypeLong, nullptr},
    {TagGifVersion, TagTypeShort, nullptr},
    {TagXResolution, TagTypeRational, nullptr},
    {TagYResolution, TagTypeRational, nullptr},
};

}  // namespace

int32_t GifPageBuildTags(GifDocument *doc, GifPage *page, int32_t photometric) {
    const uint8_t *header = doc->header;
    const uint8_t *globalTable = header + HeaderColorTableOffset;
    const GifScreenDescriptor descriptor = GifScreenDescriptor::Parse(header);
    const ColorTableShape screen = ColorTableShapeOf(descriptor.packed);

    int32_t rc = 0;
    page->photometricTag = AddPageTag(page, TagPhotometric, TagTypeShort, rc);
    // A refused photometric tag only costs the page that tag.
    if (page->photometricTag) {
        TagSetValue(page->photometricTag, photometric);
        if (screen.bits == 1 && screen.present) ApplyBlackAndWhite(page->photometricTag, globalTable);
    }

    page->colorMapTag = AddPageTag(page, TagColorMap, TagTypeShort, rc);
    if (!page->colorMapTag) return GifRecordError(doc, rc);
    if (screen.present) {
        rc = SizeAndFillColorMap(page->colorMapTag, globalTable, screen.bits);
        if (rc != 0) return GifRecordError(doc, rc);
    }

    for (const PlainTag &t : PlainTags) {
        Tag *tag = AddPageTag(page, t.number, t.type, rc);
        if (!tag) return GifRecordError(doc, rc);
        if (t.kept) page->*t.kept = tag;
        switch (t.number) {
            case TagBitsPerSample: TagSetValue(tag, screen.bits); break;
            case TagSamplesPerPixel: TagSetValue(tag, 1); break;
            case TagImageWidth: TagSetValue(tag, descriptor.width); break;
            case TagImageLength: TagSetValue(tag, descriptor.height); break;
            case TagCompression: TagSetValue(tag, CompressionLzw); break;
            case TagGifVersion: TagSetValue(tag, GifIs87a(header) ? GifVersion87a : GifVersion89a); break;
            case TagXResolution:
            case TagYResolution: {
                static constexpr int32_t SeventyTwoDpi[2] = {72, 1};
                TagSetValues(tag, 0, TagTypeRational, 1, SeventyTwoDpi);
                break;
            }
            default: break;  // positions: set by the page open
        }
    }
    return 0;
}

int32_t GifPageApplyDescriptor(GifDocument *doc, GifPage *page, const uint8_t *descriptor) {
    const GifImageDescriptor image = GifImageDescriptor::Parse(descriptor);
    const uint8_t *localTable = descriptor + DescriptorColorTableOffset;
    const ColorTableShape local = ColorTableShapeOf(image.packed);

    int32_t sizing = 0;
    if (local.present) {
        sizing = SizeAndFillColorMap(page->colorMapTag, localTable, local.bits);
        // The image shows its own table only: grey is what that table says,
        // not what the global one said.
        if (page->photometricTag) TagSetValue(page->photometricTag, PhotometricPalette);
        if (local.bits == 1) ApplyBlackAndWhite(page->photometricTag, localTable);
    }
    if (image.Interlaced()) TagSetValue(TagListFind(page->pageTags, TagCompression), CompressionLzwInterlaced);
    // The image's place on the screen is reported only with the details.
    TagSetValue(page->leftTag, doc->reportDetails ? image.left : 0);
    TagSetValue(page->topTag, doc->reportDetails ? image.top : 0);
    if (local.present) TagSetValue(page->bitsTag, local.bits);
    if (sizing == 0) sizing = MatchCodeSize(doc, page, descriptor);
    TagSetValue(page->widthTag, image.width);
    TagSetValue(page->heightTag, image.height);
    return sizing != 0 ? GifRecordError(doc, sizing) : 0;
}

int32_t GifPageAddControlTags(GifDocument *doc, GifPage *page, const GifImageControl &control) {
    if (control.at < 0) return 0;
    const GifGraphicControl &block = control.block;
    struct Value {
        int number;
        int32_t value;
        bool present;
    };
    const Value values[] = {
        {TagTransparentIndex, block.transparent, block.Transparent()},
        {TagDelay, block.delay, true},
        {TagDisposal, block.Disposal(), true},
        {TagUserInput, block.UserInput() ? 1 : 0, true},
    };
    for (const Value &v : values) {
        if (!v.present) continue;
        int32_t rc = 0;
        Tag *tag = AddPageTag(page, v.number, TagTypeLong, rc);
        if (!tag) return GifRecordError(doc, rc);
        TagSetValue(tag, v.value);
    }
    return 0;
}

int32_t GifPageAddTableTags(GifDocument *doc, GifPage *page, const uint8_t *descriptor) {
    const GifImageDescriptor image = GifImageDescriptor::Parse(descriptor);
    const GifColorTable local = image.Table();
    const GifColorTable global = GifColorTableOf(doc->screenPackedRead);
    const GifColorTable &used = local.present ? local : global;
    const int entries = used.present ? used.Entries() : 0;
    const bool sorted = local.present ? (image.packed & GifPackedImageSorted) != 0
                                      : used.present && (doc->screenPackedRead & GifPackedScreenSorted) != 0;
    const uint8_t *table = local.present ? descriptor + DescriptorColorTableOffset : doc->header + HeaderColorTableOffset;
    int32_t rc = TagSetCount(page->colorMapTag, 3 * entries);
    if (rc != 0) return GifRecordError(doc, rc);
    FillColorMap(page->colorMapTag, table, entries);
    const int32_t values[][2] = {
        {TagColorTableEntries, entries},
        {TagLzwCodeSize, descriptor[DescriptorCodeSizeOffset]},
        {TagColorTableSorted, sorted ? 1 : 0},
        {TagLocalColorTable, local.present ? 1 : 0},
    };
    for (const auto &v : values) {
        Tag *tag = AddPageTag(page, v[0], TagTypeLong, rc);
        if (!tag) return GifRecordError(doc, rc);
        TagSetValue(tag, v[1]);
    }
    return 0;
}

int32_t GifPageAddBlockTags(GifDocument *doc, GifPage *page, int32_t from) {
    const int k = page->pageIndex;
    const int32_t to = PageStartOf(doc, k);
    const GifImageControl &control = ImageControlOf(doc, k);
    const int32_t n = to > from ? to - from : 0;
    int32_t rc = 0;
    Tag *tag = AddPageTag(page, TagBlocks, TagTypeAscii, rc);
    if (!tag) return GifRecordError(doc, rc);
    if (n > 0) {
        auto *bytes = static_cast<uint8_t *>(platform::LocalBlockAlloc(static_cast<size_t>(n), false));
        if (!bytes) return GifRecordError(doc, KavErrNoMemory);
        rc = GifSeekOrLose(doc, from) ? GifReadExact(doc, bytes, static_cast<uint32_t>(n)) : KavErrSeek;
        if (rc == 0) rc = TagSetValues(tag, 0, TagTypeAscii, n, bytes);
        platform::LocalBlockFree(bytes);
        if (rc != 0) return GifRecordError(doc, rc);
    }
    // Where the block the details report stands among them.
    if (control.at >= from && control.at + GifControlBlockBytes <= to) {
        Tag *at = AddPageTag(page, TagBlocksControlAt, TagTypeLong, rc);
        if (!at) return GifRecordError(doc, rc);
        TagSetValue(at, control.at - from);
    }
    return 0;
}
