// The description of the driver's writable sub-formats that it hands to the
// host's catalog services, and the records exchanged with them.
//
// The host reads these records as it declares them. On 32-bit Windows every
// address is 4 bytes and nothing is padded: FormatCatalog is 2332 bytes,
// SubFormatEntry 144, CompressionEntry 8. On 64-bit Linux addresses are 8
// bytes and each record takes its natural alignment: CompressionEntry is 16
// bytes (address 0, code 8), SubFormatEntry 280 (word 0, name 8, code 16,
// count 20, compressions 24), FormatCatalog 4512 (words 0 and 2, text size 4,
// text 8, format 16, words 20 and 24, row count 28, rows 32).
// formatcatalog.cpp checks both layouts at compile time.
#pragma once

#include <cstdint>

#include "driver/kavapi.h"
#include "host/hosttags.h"

constexpr int CatalogRowCount = 16;
constexpr int CatalogCompressionCount = 16;

struct CompressionEntry {
    const char *name;
    uint32_t code;
};

struct SubFormatEntry {
    uint32_t hostWord;  // 1 in the first row, 0 in the others
    const char *name;
    uint32_t code;
    uint32_t compressionCount;
    CompressionEntry compressions[CatalogCompressionCount];
};

struct FormatCatalog {
    uint16_t hostWord0;
    uint16_t hostWord2;
    uint32_t textSize;  // all the NULs of the text included
    const char *text;   // short name, NUL, file pattern, NUL, NUL
    uint32_t fileFormat;
    uint32_t hostWord16;
    uint32_t hostWord20;
    uint32_t subFormatCount;
    SubFormatEntry subFormats[CatalogRowCount];
};

// Filled by SubFormatTagDefaults in memory of the host, which gives room for
// at least seven pairs.
struct TagDefaultPair {
    uint32_t tag;
    uint32_t value;
};
constexpr int TagDefaultRoom = 7;
struct TagDefaultList {
    uint32_t count;
    TagDefaultPair pairs[TagDefaultRoom];
};

// The host's record of a chosen sub-format; the driver reads two words of
// it. The words before them are the host's; none is an address, so the
// offsets are the same on every target.
struct SubFormatSelection {
    uint32_t hostWords[5];
    uint32_t subFormat;    // offset 20
    uint32_t compression;  // offset 24
};

// The one static, read-only catalog: GIF with four writable sub-formats.
extern const FormatCatalog GifFormatCatalog;

// The tag values a page must carry to be written in the selected sub-format
// and compression. The second argument is ignored. Always returns 0.
int KAV_CALL SubFormatTagDefaults(const SubFormatSelection *selection, int32_t second,
                                  TagDefaultList *list);
