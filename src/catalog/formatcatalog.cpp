#include "catalog/formatcatalog.h"

#include <cstddef>

namespace {

constexpr uint32_t GifFileFormat = 0x80000;  // the document tag 2311 value of GIF
constexpr uint32_t LzwCompression = 50005;

// Bits 24 to 27 hold the bits per sample less one; 0x200000 marks a palette.
constexpr uint32_t SubFormatBinary = 0;
constexpr uint32_t SubFormat4BitPalette = 0x3200000;
constexpr uint32_t SubFormat8BitPalette = 0x7200000;
constexpr uint32_t SubFormat8BitGray = 0x7000000;

// Short name, file pattern, and the NUL that ends the list.
constexpr char CatalogText[] = "Compuserve (*.GIF)\0*.gif\0";
static_assert(sizeof CatalogText == 26, "the host is told the text's size, all NULs included");

constexpr SubFormatEntry Row(uint32_t hostWord, const char *name, uint32_t code) {
    return {hostWord, name, code, 1, {{"LZW", LzwCompression}}};
}

// Pairs 5 to 7 (tags 277, 258, 262) are set per sub-format.
constexpr TagDefaultList DefaultTagList = {
    7, {{259, LzwCompression}, {1687, 1}, {1688, 1}, {1685, 1}, {277, 1}, {258, 1}, {262, 1}}};
constexpr int SamplesPerPixelPair = 4;
constexpr int BitsPerSamplePair = 5;
constexpr int PhotometricPair = 6;

struct SubFormatTags {
    uint32_t code;
    uint32_t bitsPerSample;
    uint32_t photometric;
    uint32_t count;  // 6 leaves the photometric pair out of the list
};
constexpr SubFormatTags TagsBySubFormat[] = {
    {SubFormat4BitPalette, 4, 3, 7},
    {SubFormat8BitPalette, 8, 3, 7},
    {SubFormat8BitGray, 8, 1, 6},
};
// Binary, and any code the driver does not know.
constexpr SubFormatTags OtherSubFormatTags = {SubFormatBinary, 1, 1, 7};

// The layout the host reads; see formatcatalog.h.
constexpr size_t Addr = sizeof(void *);
static_assert(Addr == 4 || Addr == 8, "32-bit or 64-bit addresses");
static_assert(sizeof(CompressionEntry) == (Addr == 4 ? 8 : 16), "CompressionEntry size");
static_assert(offsetof(CompressionEntry, code) == Addr, "CompressionEntry code");
static_assert(offsetof(SubFormatEntry, name) == (Addr == 4 ? 4 : 8), "SubFormatEntry name");
static_assert(offsetof(SubFormatEntry, code) == (Addr == 4 ? 8 : 16), "SubFormatEntry code");
static_assert(offsetof(SubFormatEntry, compressionCount) == (Addr == 4 ? 12 : 20), "row count");
static_assert(offsetof(SubFormatEntry, compressions) == (Addr == 4 ? 16 : 24), "compressions");
static_assert(sizeof(SubFormatEntry) == (Addr == 4 ? 144 : 280), "SubFormatEntry size");
static_assert(offsetof(FormatCatalog, hostWord2) == 2, "FormatCatalog word 2");
static_assert(offsetof(FormatCatalog, textSize) == 4, "FormatCatalog text size");
static_assert(offsetof(FormatCatalog, text) == 8, "FormatCatalog text");
static_assert(offsetof(FormatCatalog, fileFormat) == (Addr == 4 ? 12 : 16), "file format");
static_assert(offsetof(FormatCatalog, hostWord16) == (Addr == 4 ? 16 : 20), "FormatCatalog word");
static_assert(offsetof(FormatCatalog, hostWord20) == (Addr == 4 ? 20 : 24), "FormatCatalog word");
static_assert(offsetof(FormatCatalog, subFormatCount) == (Addr == 4 ? 24 : 28), "row count");
static_assert(offsetof(FormatCatalog, subFormats) == (Addr == 4 ? 28 : 32), "rows");
static_assert(sizeof(FormatCatalog) == (Addr == 4 ? 2332 : 4512), "FormatCatalog size");
static_assert(sizeof(TagDefaultList) == 60, "room for seven pairs");
static_assert(offsetof(SubFormatSelection, subFormat) == 20, "selection sub-format");
static_assert(offsetof(SubFormatSelection, compression) == 24, "selection compression");

}  // namespace

const FormatCatalog GifFormatCatalog = {
    1,
    0xFFFF,
    sizeof CatalogText,
    CatalogText,
    GifFileFormat,
    1,
    1,
    4,
    {
        Row(1, "Binary", SubFormatBinary),
        Row(0, "4 bit Palette", SubFormat4BitPalette),
        Row(0, "8 bit Palette", SubFormat8BitPalette),
        Row(0, "8 bit Gray", SubFormat8BitGray),
    },
};

int KAV_CALL SubFormatTagDefaults(const SubFormatSelection *selection, int32_t, TagDefaultList *list) {
    if (!selection || !list) return 0;
    SubFormatTags tags = OtherSubFormatTags;
    for (const SubFormatTags &t : TagsBySubFormat) {
        if (t.code == selection->subFormat) tags = t;
    }
    *list = DefaultTagList;
    list->pairs[0].value = selection->compression;
    list->pairs[SamplesPerPixelPair].value = 1;
    list->pairs[BitsPerSamplePair].value = tags.bitsPerSample;
    list->pairs[PhotometricPair].value = tags.photometric;
    list->count = tags.count;
    return 0;
}
