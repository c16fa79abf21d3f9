// What the driver imports from the host tag library (vudorede). On Windows the
// functions are imported by ordinal (vudorede.def makes the import library);
// on Linux by name.
#pragma once

#include <cstdint>

#include "driver/kavapi.h"

struct TagList;
struct Tag;

// TIFF field types the driver uses; 7 is the tag's UTF-16 text.
enum TagFieldType : int {
    TagTypeAscii = 2,
    TagTypeShort = 3,
    TagTypeLong = 4,
    TagTypeRational = 5,
    TagTypeUnicode = 7,
};

// Tag flags the driver reads or writes; the host owns the other bits.
constexpr uint32_t TagFlagChanged = 4;
constexpr uint32_t TagFlagInFile = 8;
constexpr uint32_t TagFlagUnicode = 0x10;

extern "C" {
int KAV_CALL TagListNew(TagList **list);                               // 18
int KAV_CALL TagListFree(TagList *list);                               // 19
Tag *KAV_CALL TagNew(int tagNumber, int fieldType, int count);         // 2
int KAV_CALL TagListAdd(TagList *list, Tag *tag);                      // 21
Tag *KAV_CALL TagListFind(TagList *list, int tagNumber);               // 20
int KAV_CALL TagListCount(TagList *list);                              // 23
Tag *KAV_CALL TagListAt(TagList *list, int index);                     // 24
int KAV_CALL TagSetValue(Tag *tag, int32_t value);                     // 17
int KAV_CALL TagGetValue(Tag *tag, int32_t *value);                    // 13
int KAV_CALL TagSetCount(Tag *tag, int count);                         // 15
int KAV_CALL TagSetValues(Tag *tag, int first, int fieldType, int count,
                          const void *values);                         // 16
int KAV_CALL TagGetCount(Tag *tag, int32_t *count);                    // 11
int KAV_CALL TagGetValues(Tag *tag, int first, int fieldType, int count,
                          void *buffer);                               // 12
int KAV_CALL TagGetFlags(Tag *tag, uint32_t *flags);                   // 10
int KAV_CALL TagSetFlags(Tag *tag, uint32_t flags);                    // 14
}

// Looked up by name in the loaded host module, never imported.
using TagUnicodeGetCountProc = int(KAV_CALL *)(Tag *tag, int32_t *count);
constexpr const char *HostTagModuleName = "vudorede.dll";
constexpr const char *TagUnicodeGetCountName = "KavtTagUnicodeGetCount";

// The host's catalog services, which the format catalog is handed to.
struct FormatCatalog;
struct SubFormatSelection;
struct TagDefaultList;
using SubFormatTagDefaultsProc = int(KAV_CALL *)(const SubFormatSelection *selection,
                                                 int32_t second, TagDefaultList *list);
extern "C" {
int KAV_CALL HostGetFormatCount(intptr_t value1, intptr_t value2, int16_t *count,
                                int32_t catalogCount, const FormatCatalog *catalogs);  // 78
int KAV_CALL HostGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                               intptr_t value4, intptr_t value5, int32_t catalogCount,
                               const FormatCatalog *catalogs,
                               SubFormatTagDefaultsProc defaults);                  // 79
}
// Looked up by name in the loaded host module, never imported.
using GetFormatNameProcExWProc = int(KAV_CALL *)(intptr_t value1, intptr_t value2,
                                                 intptr_t value3, intptr_t value4,
                                                 intptr_t value5, int32_t catalogCount,
                                                 const FormatCatalog *catalogs,
                                                 SubFormatTagDefaultsProc defaults,
                                                 int32_t wide);
constexpr const char *GetFormatNameProcExWName = "GetFormatNameProcExW";
