/*
 * Describes GIF's four writable sub-formats in one constant catalog and fills in the tag values a
 * page needs for a selected one. The sub-format code links the two: a catalog row publishes it,
 * and SubFormatTagDefaults looks the same code up in TagsBySubFormat. The tables are read-only, so
 * a call writes only to its caller's list.
 */
#include "catalog/formatcatalog.h"

#include <cstddef>

#include "abi/tags.h"

namespace {

// Bits 24 to 27 hold the bits per sample less one; 0x200000 marks a palette.
constexpr uint32_t SubFormatBinary = 0;
constexpr uint32_t SubFormat4BitPalette = 0x3200000;
// For example, 0x7200000 holds 7 in bits 24 to 27, giving 8 bits per sample, plus the palette
// mark.
constexpr uint32_t SubFormat8BitPalette = 0x7200000;
constexpr uint32_t SubFormat8BitGray = 0x7000000;

// Short name, file pattern, and the NUL that ends the list.
constexpr char FilePattern[] = "*.gif";
struct CatalogTextBytes {
    char bytes[sizeof GifShortName + sizeof FilePattern + 1] = {};
};
constexpr CatalogTextBytes MakeCatalogText() {
    CatalogTextBytes text;
    size_t at = 0;
    // Each loop covers the whole array, NUL included, which keeps the strings apart; the final NUL
    // is left from the zeroed buffer: 19 + 6 + 1 = 26.
    for (const char c : GifShortName) text.bytes[at++] = c;
    for (const char c : FilePattern) text.bytes[at++] = c;
    return text;
}
constexpr CatalogTextBytes CatalogText = MakeCatalogText();
static_assert(sizeof CatalogText.bytes == 26, "the host is told the text's size, all NULs included");

constexpr SubFormatEntry Row(uint32_t hostWord, const char *name, uint32_t code) {
    return {hostWord, name, code, 1, {{"LZW", CompressionLzw}}};
}

// Pairs 5 to 7 (tags 277, 258, 262) are set per sub-format.
constexpr TagDefaultList DefaultTagList = {
    7, {{TagCompression, CompressionLzw},
        {TagHostDefaultFirst, 1},
        {TagHostDefaultSecond, 1},
        {TagHostDefaultThird, 1},
        {TagSamplesPerPixel, 1},
        {TagBitsPerSample, 1},
        {TagPhotometric, PhotometricBlackIsZero}}};
// Zero-based indexes into DefaultTagList's pairs, to be changed along with its order.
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
    {SubFormat4BitPalette, 4, PhotometricPalette, 7},
    {SubFormat8BitPalette, 8, PhotometricPalette, 7},
    {SubFormat8BitGray, 8, PhotometricBlackIsZero, 6},
};
// Binary, and any code the driver does not know.
constexpr SubFormatTags OtherSubFormatTags = {SubFormatBinary, 1, PhotometricBlackIsZero, 7};

}  // namespace

const FormatCatalog GifFormatCatalog = {
    1,
    0xFFFF,
    sizeof CatalogText.bytes,
    CatalogText.bytes,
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
    // A null argument also returns 0 and leaves the list untouched.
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
    // For 8-bit gray, 6 hides the pair at index 6, filled in above; this relies on the photometric
    // pair staying last.
    list->count = tags.count;
    return 0;
}
