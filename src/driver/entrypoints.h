// The driver's exported entry points, in the slot order of the entry table.
#pragma once

#include <cstdint>

#include "driver/kavapi.h"

struct GifDocument;
struct GifPage;
struct TagList;
struct Tag;
struct IoFunctionTable;

// The host allocates the table; the set-up functions fill it.
constexpr int DriverEntrySlotCount = 26;
using DriverEntry = void (*)();
struct DriverEntryTable {
    DriverEntry slot[DriverEntrySlotCount];
};

extern "C" {
KAV_EXPORT int KAV_CALL KavIFSetup(int *interfaceVersion, DriverEntryTable *table);
KAV_EXPORT int KAV_CALL KavIFSetupEx(int *interfaceVersion, DriverEntryTable *table, int slotCount);

KAV_EXPORT int KAV_CALL KavGifNew(GifDocument **doc);                           // slot 0
KAV_EXPORT int KAV_CALL KavGifNew2(GifDocument **doc, TagList *docTags);        // slot 1
KAV_EXPORT int KAV_CALL KavGifFree(GifDocument *doc);                           // slot 2
KAV_EXPORT int KAV_CALL KavGifError(GifDocument *doc);                          // slot 3
KAV_EXPORT int KAV_CALL KavGifDocOpen(GifDocument *doc);                        // slot 4
KAV_EXPORT int KAV_CALL KavGifDocClose(GifDocument *doc);                       // slot 5
KAV_EXPORT KavAddrResult KAV_CALL KavGifDocTags(GifDocument *doc);              // slot 6
KAV_EXPORT int KAV_CALL KavGifDocPageCount(GifDocument *doc);                   // slot 7
KAV_EXPORT int KAV_CALL KavGifDocPageCheck(GifDocument *doc, int32_t unused, int *flag);  // slot 8
KAV_EXPORT int KAV_CALL KavGifDocPageMove(GifDocument *doc, int32_t a, int32_t b, int32_t c);  // 9
KAV_EXPORT int KAV_CALL KavGifDocPageDelete(GifDocument *doc, int32_t a, int32_t b);  // slot 10
KAV_EXPORT int KAV_CALL KavGifPageOpen(GifDocument *doc, GifPage **page, int32_t pageNumber,
                                       int32_t mode);                           // slot 11
KAV_EXPORT int KAV_CALL KavGifPageReset(GifPage *page);                         // slot 12
KAV_EXPORT int KAV_CALL KavGifPageClose(GifPage *page);                         // slot 13
KAV_EXPORT KavAddrResult KAV_CALL KavGifPageTags(GifPage *page);                // slot 14
KAV_EXPORT int KAV_CALL KavGifPageRead(GifPage *page, void *buffer, int32_t count);        // 15
KAV_EXPORT int KAV_CALL KavGifPageWrite(GifPage *page, const void *data, uint32_t count);  // 16
KAV_EXPORT int KAV_CALL KavGifPageGetData(GifPage *page, Tag *tag, int32_t start, int32_t type,
                                          int32_t count, void *buffer);         // slot 17
KAV_EXPORT int KAV_CALL KavGifGetName(char *name);                              // slot 18
KAV_EXPORT int KAV_CALL KavGifSetIOFns(GifDocument *doc, const IoFunctionTable *table);  // 19, 25
KAV_EXPORT int KAV_CALL KavGifGetIOFns(GifDocument *doc, IoFunctionTable *out);  // slot 20
KAV_EXPORT int KAV_CALL KavGifGetFormatCount(intptr_t value1, intptr_t value2,
                                             int16_t *count);                   // slot 21
KAV_EXPORT int KAV_CALL KavGifGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                                            intptr_t value4, intptr_t value5);  // slot 22
KAV_EXPORT int KAV_CALL KavGifGetIOFnsW(GifDocument *doc, IoFunctionTable *out);  // slot 23
KAV_EXPORT int KAV_CALL KavGifGetFormatNameW(intptr_t value1, intptr_t value2, intptr_t value3,
                                             intptr_t value4, intptr_t value5);  // slot 24
}

// The load and unload notification (Windows: called by DllMain; Linux: by
// the shared library's constructor and destructor). Returns TRUE (1) or FALSE.
enum LibraryNotifyReason : uint32_t {
    LibraryProcessDetach = 0,
    LibraryProcessAttach = 1,
    LibraryThreadAttach = 2,
    LibraryThreadDetach = 3,
};
int KavGifLibraryNotify(void *module, uint32_t reason, void *reserved);
int32_t KavGifAttachCount();
