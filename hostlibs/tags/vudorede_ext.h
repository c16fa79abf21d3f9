// Exports of the stand-in host tag library beyond the host operation table:
// the Unicode count and the wide catalog service the driver looks up by
// name, what the catalog services fill in, and the controls tests and the
// command-line host use.
#pragma once

#include <cstdint>

#include "abi/catalog.h"
#include "abi/hosttags.h"

extern "C" {
// UTF-16 units of a Unicode tag's text (the driver looks this up by name).
KAV_EXPORT int KAV_CALL KavtTagUnicodeGetCount(Tag *tag, int32_t *count);
// Stores UTF-16 text (count units) in a tag and marks it TagFlagUnicode.
KAV_EXPORT int KAV_CALL KavtTagSetUnicodeText(Tag *tag, const char16_t *text, int count);
// The tag's number and field type (either pointer may be null), for hosts
// that list every tag of a list; 0, or KavtStatusBadArgument without a tag.
KAV_EXPORT int KAV_CALL KavtTagDescribe(Tag *tag, int32_t *number, int32_t *fieldType);

// Test controls. The (skip + 1)-th call of the named operation from now on
// fails once with `status` (operations returning a tag return null instead).
KAV_EXPORT void KAV_CALL KavtFailOperation(const char *operation, int skip, int status);
KAV_EXPORT void KAV_CALL KavtClearFailures();
// Calls of the named operation since the last KavtClearFailures. Calls are
// counted from the first KavtClearFailures or KavtFailOperation of the
// process on, so a count is read after a KavtClearFailures.
KAV_EXPORT int KAV_CALL KavtCallCount(const char *operation);
}

// The catalog services (hostlibs/tags/catalog.cpp). The host words mean:
//   HostGetFormatCount(value1, value2, count, catalogCount, catalogs):
//     value1 and value2 are the caller's own words, kept for
//     KavtLastCatalogCall only. Returns the number of sub-formats in the
//     catalogs and stores it in *count unless count is null.
//   HostGetFormatName(value1 .. value5, catalogCount, catalogs, defaults) and
//   GetFormatNameProcExW(the same, then wide):
//     value1  0-based index of a sub-format, counted over the catalogs in order;
//     value2  address of a buffer for its name, or 0: narrow text, or UTF-16
//             when wide is 1;
//     value3  size of that buffer in characters;
//     value4  address of a KavtSubFormatInfo to fill, or 0;
//     value5  0-based index of the compression whose tag defaults, from the
//             driver's `defaults`, go into the KavtSubFormatInfo.
//     Returns the length of the name in characters, NUL not counted (the
//     buffer holds as much of it as fits, always NUL-terminated).
// All three return KavtStatusBadArgument for a missing or malformed catalog
// and KavtStatusOutOfRange for an index past the sub-formats or compressions.
constexpr int KavtStatusBadArgument = -1;
constexpr int KavtStatusOutOfRange = -2;
constexpr int KavtTextRoom = 64;

struct KavtCompressionInfo {
    uint32_t code;
    char name[KavtTextRoom];
};

struct KavtSubFormatInfo {
    char formatName[KavtTextRoom];  // the catalog text's short name
    char pattern[KavtTextRoom];     // and its file pattern
    uint32_t fileFormat;
    uint32_t hostWord;  // the row's word at offset 0
    char name[KavtTextRoom];
    uint32_t code;
    uint32_t compressionCount;
    KavtCompressionInfo compressions[CatalogCompressionCount];
    TagDefaultList defaults;  // for the compression of value5
};

// What the last catalog service call received.
enum KavtCatalogService : int32_t {
    KavtServiceFormatNameW = 0,   // GetFormatNameProcExW
    KavtServiceFormatCount = 78,  // HostGetFormatCount; values[2] is the count address
    KavtServiceFormatName = 79,   // HostGetFormatName
};
struct KavtCatalogCall {
    int32_t service;
    intptr_t values[5];
    int32_t catalogCount;
    const FormatCatalog *catalogs;
    SubFormatTagDefaultsProc defaults;
    int32_t wide;
};

extern "C" {
KAV_EXPORT int KAV_CALL GetFormatNameProcExW(intptr_t value1, intptr_t value2, intptr_t value3,
                                             intptr_t value4, intptr_t value5, int32_t catalogCount,
                                             const FormatCatalog *catalogs,
                                             SubFormatTagDefaultsProc defaults, int32_t wide);
// Copies the last catalog service call into *call (when not null) and
// returns the number of catalog service calls of the process so far.
KAV_EXPORT int KAV_CALL KavtLastCatalogCall(KavtCatalogCall *call);
}
