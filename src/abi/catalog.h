// The records the driver's format catalog is described in, and the host's
// catalog services it is handed to.
//
// The host reads these records as it declares them. On 32-bit Windows every
// address is 4 bytes and nothing is padded: FormatCatalog is 2332 bytes,
// SubFormatEntry 144, CompressionEntry 8. On 64-bit Linux addresses are 8
// bytes and each record takes its natural alignment: CompressionEntry is 16
// bytes (address 0, code 8), SubFormatEntry 280 (word 0, name 8, code 16,
// count 20, compressions 24), FormatCatalog 4512 (words 0 and 2, text size 4,
// text 8, format 16, words 20 and 24, row count 28, rows 32).
// The static checks below hold both layouts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "abi/kavcall.h"

KAV_INT_CONSTANT(CatalogRowCount, 16);
KAV_INT_CONSTANT(CatalogCompressionCount, 16);

typedef struct CompressionEntry {
    const char *name;
    uint32_t code;
} CompressionEntry;

typedef struct SubFormatEntry {
    uint32_t hostWord;  // 1 in the first row, 0 in the others
    const char *name;
    uint32_t code;
    uint32_t compressionCount;
    CompressionEntry compressions[CatalogCompressionCount];
} SubFormatEntry;

typedef struct FormatCatalog {
    uint16_t hostWord0;
    uint16_t hostWord2;
    uint32_t textSize;  // all the NULs of the text included
    const char *text;   // short name, NUL, file pattern, NUL, NUL
    uint32_t fileFormat;
    uint32_t hostWord16;
    uint32_t hostWord20;
    uint32_t subFormatCount;
    SubFormatEntry subFormats[CatalogRowCount];
} FormatCatalog;

// Filled by the driver's tag-defaults function in memory of the host, which
// gives room for at least seven pairs.
typedef struct TagDefaultPair {
    uint32_t tag;
    uint32_t value;
} TagDefaultPair;
KAV_INT_CONSTANT(TagDefaultRoom, 7);
typedef struct TagDefaultList {
    uint32_t count;
    TagDefaultPair pairs[TagDefaultRoom];
} TagDefaultList;

// The host's record of a chosen sub-format; the driver reads two words of
// it. The words before them are the host's; none is an address, so the
// offsets are the same on every target.
typedef struct SubFormatSelection {
    uint32_t hostWords[5];
    uint32_t subFormat;    // offset 20
    uint32_t compression;  // offset 24
} SubFormatSelection;

#ifdef __cplusplus
namespace catalog_layout {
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
}  // namespace catalog_layout
#endif

// The driver's function that fills the tag defaults of a selection.
typedef int(KAV_CALL *SubFormatTagDefaultsProc)(const SubFormatSelection *selection, int32_t second,
                                                TagDefaultList *list);

// The host's catalog services, imported from the host tag library.
KAV_EXTERN_C_BEGIN
int KAV_CALL HostGetFormatCount(intptr_t value1, intptr_t value2, int16_t *count,
                                int32_t catalogCount, const FormatCatalog *catalogs);  // 78
int KAV_CALL HostGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                               intptr_t value4, intptr_t value5, int32_t catalogCount,
                               const FormatCatalog *catalogs,
                               SubFormatTagDefaultsProc defaults);                  // 79
KAV_EXTERN_C_END
// Looked up by name in the loaded host module, never imported.
typedef int(KAV_CALL *GetFormatNameProcExWProc)(intptr_t value1, intptr_t value2, intptr_t value3,
                                                intptr_t value4, intptr_t value5, int32_t catalogCount,
                                                const FormatCatalog *catalogs,
                                                SubFormatTagDefaultsProc defaults, int32_t wide);
KAV_TEXT_CONSTANT(GetFormatNameProcExWName, "GetFormatNameProcExW");
