// The driver's reading and writing as the bench times them, and the tag
// calls of their floor (floor.h), which make no file calls.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "fixtures.h"
#include "floor.h"

namespace {

// No flag at all: ReadFileArguments then yields mode 0, and its refusal of OpenFlagNew for a plain
// open does not apply.
constexpr int32_t OpenExisting = 0;
// ReadFileArguments strips the two named flags again, so the mode passed on holds no more than the
// 2.
constexpr int32_t OpenNew = OpenFlagNew | OpenFlagCreate | 2;  // create, whatever is there

// Makes a tag of the given number and type and puts it in the list. Null when the list does not
// take it, which lets MakeHeaderTags chain its calls and test for failure once.
Tag *Added(TagList *list, int number, int type) {
    Tag *tag = TagNew(number, type, 0);
    return TagListAdd(list, tag) == 0 ? tag : nullptr;
}

// 2^bits entries of r, g, b bytes as the TIFF layout, one call per value.
bool FillColorMap(Tag *map, const uint8_t *table, int bits) {
    // An 8-bit table has 256 entries and so 768 values. The table must hold 3 * 2^bits bytes, as
    // every one of them is read below.
    const int entries = 1 << bits;
    if (TagSetCount(map, 3 * entries) != 0) return false;
    for (int component = 0; component < 3; ++component) {
        for (int k = 0; k < entries; ++k) {
            // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so the full
            // range is reached: 255 becomes 65535 and 128 becomes 32896.
            const uint16_t value = static_cast<uint16_t>(table[3 * k + component] * 257);
            // The table goes entry by entry, the map colour by colour: all reds, then greens, then
            // blues. With 2 entries, the blue of entry 1 moves from byte 5 to value 2 * 2 + 1 = 5,
            // and the green of entry 0 from byte 1 to value 2. Setting several values in one call
            // would make the floor cheaper than the calls it stands for.
            TagSetValues(map, component * entries + k, TagTypeShort, 1, &value);
        }
    }
    return true;
}

// Recognises the two-entry tables that are exactly black and white, in either order. With other
// colours the photometric value stays as the caller set it, so callers set their default first.
// Six bytes are compared, so the table needs at least two entries.
void BlackAndWhite(Tag *photometric, const uint8_t *table) {
    static constexpr uint8_t BlackWhite[6] = {0, 0, 0, 255, 255, 255};
    static constexpr uint8_t WhiteBlack[6] = {255, 255, 255, 0, 0, 0};
    if (std::memcmp(table, BlackWhite, 6) == 0) TagSetValue(photometric, PhotometricBlackIsZero);
    if (std::memcmp(table, WhiteBlack, 6) == 0) TagSetValue(photometric, PhotometricWhiteIsZero);
}

// The bits of the table a screen's packed byte announces, else of its colour resolution.
int TableBits(uint8_t packed) {
    // Without a table the resolution field holds bits minus one, so a packed byte of 0 gives 1
    // bit.
    return (packed & GifPackedTable) ? GifColorTableOf(packed).bits : ((packed & GifPackedResolution) >> 4) + 1;
}

// GIF stores its 16-bit numbers low byte first: the bytes 144, 1 give 144 + 256 = 400.
int Value16(const uint8_t *at) { return at[0] | (at[1] << 8); }

}  // namespace

// Shared by OpenDocument and the floor, so both sides pay for the same calls. The count includes
// the terminating zero, which ReadFileArguments cuts off again. The tags are looked up, not added,
// so the list must already hold them.
void SetOpenTags(TagList *tags, const std::string &path, bool create) {
    Tag *name = TagListFind(tags, TagFileName);
    const int count = static_cast<int>(path.size() + 1);
    TagSetCount(name, count);
    TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
    TagSetValue(TagListFind(tags, TagOpenFlags), create ? OpenNew : OpenExisting);
}

// Name, flags and table go in before KavGifDocOpen, which is given nothing but the document. Each
// failure ends in Fail, which does not return, so callers get an open document without checking;
// they release it with KavGifFree.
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

// Opens each page in turn, numbered from 1, and reads it in chunks until a call returns a negative
// result. Every chunk lands at the start of the same buffer, so only the byte count outlives the
// call.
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
        // The end of a page also arrives as a negative result, so the error code has to tell a
        // normal end from a failed read.
        if (KavGifError(doc) != KavErrPageEnd) Fail("KavGifPageRead failed with " + std::to_string(KavGifError(doc)));
        KavGifPageClose(page);
    }
    KavGifFree(doc);
    return total;
}

// Gives each page its tags before its first data, because the writer takes the image and palette
// from them at that first write.
void DriverWrite(const std::string &path, const IoFunctionTable *table, const std::vector<Page> &pages,
                 uint32_t step) {
    GifDocument *doc = OpenDocument(path, true, table);
    for (size_t k = 0; k < pages.size(); ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, static_cast<int32_t>(k + 1), 1) != 0) Fail("KavGifPageOpen for writing failed");
        if (SetPageTags(reinterpret_cast<TagList *>(KavGifPageTags(page)), pages[k]) != 0) {
            Fail("the page tags were not taken");
        }
        const std::vector<uint8_t> &lzw = pages[k].data;
        // The step must be above 0, or the loop would not advance. The last write takes what is
        // left: 250000 bytes in steps of 255 make 980 full writes and one of 100.
        for (size_t at = 0; at < lzw.size(); at += step) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(step, lzw.size() - at));
            if (KavGifPageWrite(page, lzw.data() + at, n) != static_cast<int>(n)) {
                Fail("KavGifPageWrite failed with " + std::to_string(KavGifError(doc)));
            }
        }
        KavGifPageClose(page);
    }
    KavGifFree(doc);
}

// Makes the tag calls for the document and then for each page, and leaves the file calls to the
// callback. Once the document's list exists, every path goes through the TagListFree at the end.
bool FloorWrite(const std::string &path, const std::vector<Page> &pages, const uint8_t *header,
                const std::function<void()> &fileCalls) {
    using namespace floor_detail;
    Tag *formatTag = nullptr;
    TagList *tags = NewDocumentTags(&formatTag);
    if (!tags) return false;
    SetOpenTags(tags, path, true);
    OpenArguments a;
    bool ok = ReadOpenArguments(tags, a, true);
    // Once the file is made the driver looks up whether the host asked for
    // the GIF details; it did not here.
    int32_t details = 0;
    TagGetValue(TagListFind(tags, TagReportGifDetails), &details);
    // Page 1's tags come from a new file's header, every later page's from
    // the header page 1 left (its global table).
    static constexpr uint8_t NewFileHeader[HeaderBytes] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0};
    for (size_t k = 0; ok && k < pages.size(); ++k) {
        WritePageTags page;
        // Page 1 starts without a colour table, so its colour map is not filled here. With a
        // 256-entry global table in `header`, each later page costs 768 value calls more.
        ok = MakeWritePageTags(k == 0 ? NewFileHeader : header, page);
        if (!ok) break;
        // A refusal is kept in `ok` and does not leave the loop at once, so that the page's list
        // is still freed below.
        ok = SetPageTags(page.list, pages[k]) == 0;
        ReadWritePageTags(page);
        TagListFree(page.list);
    }
    // Runs once, after the tag calls of all pages, and not at all when one of them failed.
    if (ok) fileCalls();
    TagListFree(tags);
    return ok;
}

namespace floor_detail {

// Builds the list in two passes, first all the tags, then the values of those that have one. The
// name stays without a value until SetOpenTags sets it, and SetOpenTags also replaces the default
// open flags.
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

namespace {

// The file's name, format, I/O code, base location and open flags, as the
// driver reads them for an open or a create.
bool ReadFileArguments(TagList *tags, OpenArguments &out, bool create) {
    // Any tag that cannot be read, or holds what the floor does not handle, gives false, and `out`
    // may then be partly filled.
    Tag *name = TagListFind(tags, TagFileName);
    uint32_t flags = 0;
    int32_t count = 0;
    // A Unicode name is refused, as the values are read into a narrow string below.
    if (TagGetFlags(name, &flags) != 0 || (flags & TagFlagUnicode) || TagGetCount(name, &count) != 0) return false;
    out.name.assign(static_cast<size_t>(count), '\0');
    if (TagGetValues(name, 0, TagTypeAscii, count, out.name.data()) != 0) return false;
    // The count covers the terminator, so "a.gif" arrives as 6 characters and is cut to 5 at the
    // first zero.
    out.name.resize(out.name.find('\0') == std::string::npos ? out.name.size() : out.name.find('\0'));
    if (TagGetValue(TagListFind(tags, TagFileFormat), &out.format) != 0) return false;
    if (TagGetValue(TagListFind(tags, TagIoCode), &out.code) != 0) return false;
    Tag *base = TagListFind(tags, TagBaseLocation);
    int32_t value = 0;
    if (!BaseLocationIsAddress && (TagGetCount(base, &count) != 0 || count > 1)) return false;
    // The floor's Open passes a null base to the files, so a document with a base location could
    // not be opened faithfully.
    if (TagGetValue(base, &value) != 0 || value != 0) return false;  // no base location here
    int32_t openFlags = 0;
    if (TagGetValue(TagListFind(tags, TagOpenFlags), &openFlags) != 0 || ((openFlags & OpenFlagNew) && !create)) {
        return false;
    }
    out.mode = openFlags & ~(OpenFlagCreate | OpenFlagNew);
    return true;
}

}  // namespace

bool ReadOpenArguments(TagList *tags, OpenArguments &out, bool create) {
    int32_t value = 0;
    // NewDocumentTags adds no such tag; the lookup is made because it belongs to the cost of an
    // open.
    if (TagGetValue(TagListFind(tags, TagNotOpenable), &value) == 0 && value != 0) return false;
    // A new file's open reads them twice: for the open it tries first, and
    // again for the create.
    return ReadFileArguments(tags, out, create) && (!create || ReadFileArguments(tags, out, create));
}

namespace {

// A page's tag list as a page open makes it from the header, before the
// image's own descriptor (if any) is applied.
struct HeaderTags {
    TagList *list = nullptr;
    // Not initialised: these may be used only after MakeHeaderTags has returned true.
    Tag *photometric, *map, *bits, *samples, *left, *top, *width, *height, *compression, *version, *xResolution,
        *yResolution;
};

// False, the list freed, when a tag cannot be had.
bool MakeHeaderTags(const uint8_t *header, int32_t photometricValue, HeaderTags &t) {
    // Shared by pages read and pages written, which differ in the photometric value they start
    // from. The positions are added but get no value here; both callers set them to 0.
    if (TagListNew(&t.list) != 0) return false;
    TagList *list = t.list;
    const uint8_t screen = header[ScreenPackedAt];
    const bool global = (screen & GifPackedTable) != 0;
    const int screenBits = TableBits(screen);
    // The tags in the order they are listed.
    t.photometric = Added(list, TagPhotometric, TagTypeShort);
    t.map = t.photometric ? Added(list, TagColorMap, TagTypeShort) : nullptr;
    if (!t.map) {
        TagListFree(list);
        return false;
    }
    // The default must come before BlackAndWhite, which overrides it only for a two-entry black
    // and white table.
    TagSetValue(t.photometric, photometricValue);
    const uint8_t *globalTable = header + GifHeaderSize;
    if (global && screenBits == 1) BlackAndWhite(t.photometric, globalTable);
    const bool ok = !global || FillColorMap(t.map, globalTable, screenBits);
    // Each tag is added only if the one before it was, so a failure leaves all later pointers null
    // and testing the last one covers the whole chain.
    t.bits = ok ? Added(list, TagBitsPerSample, TagTypeLong) : nullptr;
    t.samples = t.bits ? Added(list, TagSamplesPerPixel, TagTypeLong) : nullptr;
    t.left = t.samples ? Added(list, TagXPosition, TagTypeLong) : nullptr;
    t.top = t.left ? Added(list, TagYPosition, TagTypeLong) : nullptr;
    t.width = t.top ? Added(list, TagImageWidth, TagTypeLong) : nullptr;
    t.height = t.width ? Added(list, TagImageLength, TagTypeLong) : nullptr;
    t.compression = t.height ? Added(list, TagCompression, TagTypeLong) : nullptr;
    t.version = t.compression ? Added(list, TagGifVersion, TagTypeShort) : nullptr;
    t.xResolution = t.version ? Added(list, TagXResolution, TagTypeRational) : nullptr;
    t.yResolution = t.xResolution ? Added(list, TagYResolution, TagTypeRational) : nullptr;
    if (!t.yResolution) {
        TagListFree(list);
        return false;
    }
    static constexpr int32_t SeventyTwoDpi[2] = {72, 1};
    TagSetValue(t.bits, screenBits);
    TagSetValue(t.samples, 1);
    // The screen's size stands in for the image's. PageTags replaces it from the descriptor; for a
    // page being written it stays until the host's tags are set.
    TagSetValue(t.width, Value16(header + 6));
    TagSetValue(t.height, Value16(header + 8));
    TagSetValue(t.compression, CompressionLzw);
    TagSetValue(t.version, GifIs87a(header) ? 34570 : 35082);
    TagSetValues(t.xResolution, 0, TagTypeRational, 1, SeventyTwoDpi);
    TagSetValues(t.yResolution, 0, TagTypeRational, 1, SeventyTwoDpi);
    return true;
}

// A tag's value as the writer reads it.
int32_t ValueOf(Tag *tag) {
    int32_t value = 0;
    TagGetValue(tag, &value);
    return value;
}

}  // namespace

// Applies its sources in order, later ones overriding earlier ones: the header, the local table,
// then the image's code size. Failures are carried in `ok` to a single place that frees the list.
TagList *PageTags(const uint8_t *header, const uint8_t *descriptor, int codeSize) {
    HeaderTags t;
    if (!MakeHeaderTags(header, PhotometricPalette, t)) return nullptr;
    TagList *list = t.list;
    Tag *photometric = t.photometric, *map = t.map, *bits = t.bits, *left = t.left, *top = t.top;
    Tag *width = t.width, *height = t.height;
    const uint8_t screen = header[ScreenPackedAt];
    const bool global = (screen & GifPackedTable) != 0;
    const int screenBits = TableBits(screen);
    const uint8_t *globalTable = header + GifHeaderSize;
    bool ok = true;

    // Then what the image's own descriptor says.
    const uint8_t packed = descriptor[ImagePackedAt];
    const uint8_t *localTable = descriptor + GifImageDescriptorSize;
    const bool local = (packed & GifPackedTable) != 0;
    const int localBits = GifColorTableOf(packed).bits;
    if (local) {
        ok = FillColorMap(map, localTable, localBits);
        // Back to palette first, since a black and white global table may have changed the value
        // in MakeHeaderTags and says nothing about the local one.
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
    // An image with code size 4 under a 256-entry table is reported as 4 bits, with a map cut to
    // the first 16 colours. Without any table only the bits change.
    if (ok && codeSize >= 2 && codeSize <= 8 && codeSize != GifCodeSizeFor(tableBits)) {
        TagSetValue(bits, codeSize);
        if (present) {
            uint8_t table[GifMaxColorTableBytes] = {};
            // The smaller count keeps the copy inside both tables. With 4 colours and code size 8,
            // 4 entries are copied and the other 252 stay zero, which is black.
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

bool MakeWritePageTags(const uint8_t *header, WritePageTags &page) {
    HeaderTags t;
    if (!MakeHeaderTags(header, PhotometricWhiteIsZero, t)) return false;
    TagSetValue(t.left, 0);
    TagSetValue(t.top, 0);
    // Filled by position, and all but the first member are of type Tag *, so the order must match
    // WritePageTags: a swap would still compile.
    page = {t.list, t.photometric, t.map, t.bits, t.left, t.top, t.width, t.height};
    return true;
}

void ReadWritePageTags(const WritePageTags &page) {
    // The first write: the image and the size of its colour map, which
    // must fit a table, then the palette from the map, one value per call.
    ValueOf(page.bits), ValueOf(page.left), ValueOf(page.top), ValueOf(page.width), ValueOf(page.height);
    int32_t count = 0;
    const bool palette = ValueOf(page.photometric) == PhotometricPalette;
    if (palette) TagGetCount(page.colorMap, &count);
    if (palette && count <= static_cast<int32_t>(GifMaxColorTableBytes)) {
        // The count is asked for a second time on purpose, to match the writer's calls; reusing
        // the first answer would lower the floor.
        TagGetCount(page.colorMap, &count);
        const int m = count / 3;
        // A count that is not a multiple of 3 reads no values. A count of 768 gives m = 256, so
        // the greens start at value 256 and the blues at 512.
        for (int component = 0; count % 3 == 0 && count <= static_cast<int32_t>(GifMaxColorTableBytes) && component < 3;
             ++component) {
            for (int k = 0; k < m; ++k) {
                uint16_t value = 0;
                // The value is dropped, as the call itself is what the floor measures.
                TagGetValues(page.colorMap, component * m + k, TagTypeShort, 1, &value);
            }
        }
    }
    // The close: the screen the page grows.
    ValueOf(page.bits), ValueOf(page.left), ValueOf(page.top), ValueOf(page.width), ValueOf(page.height);
}

}  // namespace floor_detail
