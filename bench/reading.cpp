// The driver's reading as the bench times it, and the tag calls of its
// floor (floor.h), which make no file calls.
#include <string>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "floor.h"

namespace {

constexpr int32_t OpenExisting = 0;
constexpr int32_t OpenNew = OpenFlagNew | OpenFlagCreate | 2;  // create, whatever is there

Tag *Added(TagList *list, int number, int type) {
    Tag *tag = TagNew(number, type, 0);
    return TagListAdd(list, tag) == 0 ? tag : nullptr;
}

// 2^bits entries of r, g, b bytes as the TIFF layout, one call per value.
bool FillColorMap(Tag *map, const uint8_t *table, int bits) {
    const int entries = 1 << bits;
    if (TagSetCount(map, 3 * entries) != 0) return false;
    for (int component = 0; component < 3; ++component) {
        for (int k = 0; k < entries; ++k) {
            const uint16_t value = static_cast<uint16_t>(table[3 * k + component] * 257);
            TagSetValues(map, component * entries + k, TagTypeShort, 1, &value);
        }
    }
    return true;
}

void BlackAndWhite(Tag *photometric, const uint8_t *table) {
    static constexpr uint8_t BlackWhite[6] = {0, 0, 0, 255, 255, 255};
    static constexpr uint8_t WhiteBlack[6] = {255, 255, 255, 0, 0, 0};
    if (std::memcmp(table, BlackWhite, 6) == 0) TagSetValue(photometric, PhotometricBlackIsZero);
    if (std::memcmp(table, WhiteBlack, 6) == 0) TagSetValue(photometric, PhotometricWhiteIsZero);
}

// The bits of the table a screen's packed byte announces, else of its colour resolution.
int TableBits(uint8_t packed) {
    return (packed & GifPackedTable) ? GifColorTableOf(packed).bits : ((packed & GifPackedResolution) >> 4) + 1;
}

int Value16(const uint8_t *at) { return at[0] | (at[1] << 8); }

}  // namespace

void SetOpenTags(TagList *tags, const std::string &path, bool create) {
    Tag *name = TagListFind(tags, TagFileName);
    const int count = static_cast<int>(path.size() + 1);
    TagSetCount(name, count);
    TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
    TagSetValue(TagListFind(tags, TagOpenFlags), create ? OpenNew : OpenExisting);
}

GifDocument *OpenDocument(const std::string &path, bool create, const IoFunctionTable *table) {
    GifDocument *doc = nullptr;
    if (KavGifNew(&doc) != 0) Fail("KavGifNew failed");
    SetOpenTags(reinterpret_cast<TagList *>(KavGifDocTags(doc)), path, create);
    if (table) KavGifSetIOFns(doc, table);
    const int rc = KavGifDocOpen(doc);
    if (rc != 0) Fail("KavGifDocOpen of " + path + " failed with " + std::to_string(rc));
    return doc;
}

int DriverScan(const std::string &path, const IoFunctionTable *table) {
    GifDocument *doc = OpenDocument(path, false, table);
    const int pages = KavGifDocPageCount(doc);
    KavGifFree(doc);
    return pages;
}

size_t DriverRead(const std::string &path, const IoFunctionTable *table, std::vector<uint8_t> &buffer) {
    GifDocument *doc = OpenDocument(path, false, table);
    size_t total = 0;
    const int pages = KavGifDocPageCount(doc);
    const auto chunk = static_cast<int32_t>(buffer.size());
    for (int k = 1; k <= pages; ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, k, 0) != 0) Fail("KavGifPageOpen failed");
        for (;;) {
            const int got = KavGifPageRead(page, buffer.data(), chunk);
            if (got < 0) break;
            total += static_cast<size_t>(got);
        }
        if (KavGifError(doc) != KavErrPageEnd) Fail("KavGifPageRead failed with " + std::to_string(KavGifError(doc)));
        KavGifPageClose(page);
    }
    KavGifFree(doc);
    return total;
}

namespace floor_detail {

TagList *NewDocumentTags(Tag **formatTag) {
    struct Default {
        int number, type;
        bool hasValue;
        int32_t value;
    };
    static constexpr Default Defaults[] = {
        {TagFileName, TagTypeAscii, false, 0},
        {TagFileFormat, TagTypeLong, true, GifFileFormat},
        {TagIoCode, TagTypeLong, true, ('K' << 24) | ('A' << 16) | ('V' << 8) | 'V'},
        {TagBaseLocation, TagTypeLong, true, 0},
        {TagOpenFlags, TagTypeLong, true, OpenFlagCreate | 2},
    };
    TagList *list = nullptr;
    if (TagListNew(&list) != 0) return nullptr;
    for (const Default &d : Defaults) {
        if (TagListAdd(list, TagNew(d.number, d.type, 0)) != 0) {
            TagListFree(list);
            return nullptr;
        }
    }
    for (const Default &d : Defaults) {
        if (d.hasValue) TagSetValue(TagListFind(list, d.number), d.value);
    }
    *formatTag = TagListFind(list, TagFileFormat);
    return list;
}

bool ReadOpenArguments(TagList *tags, OpenArguments &out) {
    int32_t value = 0;
    if (TagGetValue(TagListFind(tags, TagNotOpenable), &value) == 0 && value != 0) return false;
    Tag *name = TagListFind(tags, TagFileName);
    uint32_t flags = 0;
    int32_t count = 0;
    if (TagGetFlags(name, &flags) != 0 || (flags & TagFlagUnicode) || TagGetCount(name, &count) != 0) return false;
    out.name.assign(static_cast<size_t>(count), '\0');
    if (TagGetValues(name, 0, TagTypeAscii, count, out.name.data()) != 0) return false;
    out.name.resize(out.name.find('\0') == std::string::npos ? out.name.size() : out.name.find('\0'));
    if (TagGetValue(TagListFind(tags, TagFileFormat), &out.format) != 0) return false;
    if (TagGetValue(TagListFind(tags, TagIoCode), &out.code) != 0) return false;
    Tag *base = TagListFind(tags, TagBaseLocation);
    if (!BaseLocationIsAddress && (TagGetCount(base, &count) != 0 || count > 1)) return false;
    if (TagGetValue(base, &value) != 0 || value != 0) return false;  // no base location here
    int32_t openFlags = 0;
    if (TagGetValue(TagListFind(tags, TagOpenFlags), &openFlags) != 0 || (openFlags & OpenFlagNew)) return false;
    out.mode = openFlags & ~(OpenFlagCreate | OpenFlagNew);
    return true;
}

TagList *PageTags(const uint8_t *header, const uint8_t *descriptor, int codeSize) {
    TagList *list = nullptr;
    if (TagListNew(&list) != 0) return nullptr;
    const uint8_t screen = header[ScreenPackedAt];
    const bool global = (screen & GifPackedTable) != 0;
    const int screenBits = TableBits(screen);
    // From the header: the tags in the order they are listed.
    Tag *photometric = Added(list, TagPhotometric, TagTypeShort);
    Tag *map = photometric ? Added(list, TagColorMap, TagTypeShort) : nullptr;
    if (!map) {
        TagListFree(list);
        return nullptr;
    }
    TagSetValue(photometric, PhotometricPalette);
    const uint8_t *globalTable = header + GifHeaderSize;
    if (global && screenBits == 1) BlackAndWhite(photometric, globalTable);
    bool ok = !global || FillColorMap(map, globalTable, screenBits);
    Tag *bits = ok ? Added(list, TagBitsPerSample, TagTypeLong) : nullptr;
    Tag *samples = bits ? Added(list, TagSamplesPerPixel, TagTypeLong) : nullptr;
    Tag *left = samples ? Added(list, TagXPosition, TagTypeLong) : nullptr;
    Tag *top = left ? Added(list, TagYPosition, TagTypeLong) : nullptr;
    Tag *width = top ? Added(list, TagImageWidth, TagTypeLong) : nullptr;
    Tag *height = width ? Added(list, TagImageLength, TagTypeLong) : nullptr;
    Tag *compression = height ? Added(list, TagCompression, TagTypeLong) : nullptr;
    Tag *version = compression ? Added(list, TagGifVersion, TagTypeShort) : nullptr;
    Tag *xResolution = version ? Added(list, TagXResolution, TagTypeRational) : nullptr;
    Tag *yResolution = xResolution ? Added(list, TagYResolution, TagTypeRational) : nullptr;
    if (!yResolution) {
        TagListFree(list);
        return nullptr;
    }
    static constexpr int32_t SeventyTwoDpi[2] = {72, 1};
    TagSetValue(bits, screenBits);
    TagSetValue(samples, 1);
    TagSetValue(width, Value16(header + 6));
    TagSetValue(height, Value16(header + 8));
    TagSetValue(compression, CompressionLzw);
    TagSetValue(version, GifIs87a(header) ? 34570 : 35082);
    TagSetValues(xResolution, 0, TagTypeRational, 1, SeventyTwoDpi);
    TagSetValues(yResolution, 0, TagTypeRational, 1, SeventyTwoDpi);

    // Then what the image's own descriptor says.
    const uint8_t packed = descriptor[ImagePackedAt];
    const uint8_t *localTable = descriptor + GifImageDescriptorSize;
    const bool local = (packed & GifPackedTable) != 0;
    const int localBits = GifColorTableOf(packed).bits;
    if (local) {
        ok = FillColorMap(map, localTable, localBits);
        TagSetValue(photometric, PhotometricPalette);
        if (localBits == 1) BlackAndWhite(photometric, localTable);
    }
    if (packed & GifPackedInterlaced) TagSetValue(TagListFind(list, TagCompression), CompressionLzwInterlaced);
    TagSetValue(left, 0);
    TagSetValue(top, 0);
    if (local) TagSetValue(bits, localBits);
    // The bits reported are the image's own code size where its table's would imply another.
    const bool present = local || global;
    const int tableBits = local ? localBits : screenBits;
    if (ok && codeSize >= 2 && codeSize <= 8 && codeSize != GifCodeSizeFor(tableBits)) {
        TagSetValue(bits, codeSize);
        if (present) {
            uint8_t table[GifMaxColorTableBytes] = {};
            const int entries = std::min(1 << tableBits, 1 << codeSize);
            std::memcpy(table, local ? localTable : globalTable, 3 * static_cast<size_t>(entries));
            TagSetValue(photometric, PhotometricPalette);
            ok = FillColorMap(map, table, codeSize);
        }
    }
    TagSetValue(width, Value16(descriptor + 4));
    TagSetValue(height, Value16(descriptor + 6));
    if (!ok) {
        TagListFree(list);
        return nullptr;
    }
    // A page just read looks unchanged.
    for (int i = TagListCount(list) - 1; i >= 0; --i) {
        Tag *tag = TagListAt(list, i);
        uint32_t flags = 0;
        if (TagGetFlags(tag, &flags) == 0) TagSetFlags(tag, flags & ~TagFlagChanged);
    }
    return list;
}

}  // namespace floor_detail
