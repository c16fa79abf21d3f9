// The driver's entry table and exported entry points, as the host sees them.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"

// The interface version reported by the set-up functions.
KAV_INT_CONSTANT(KavInterfaceVersion, 66);

// The pages a document indexes: a file's first KavMaxPages images open as
// pages 1 to KavMaxPages, and a document holds no more.
KAV_INT_CONSTANT(KavMaxPages, 256);

// The slots of the entry table, in their order: the one place that order is
// written. Both set-up functions write the slots before DriverBaseSlotCount;
// KavIFSetupEx writes the others when the host's table has room for them.
KAV_ENUM(DriverSlot, int) {
    SlotNew,
    SlotNew2,
    SlotFree,
    SlotError,
    SlotDocOpen,
    SlotDocClose,
    SlotDocTags,
    SlotDocPageCount,
    SlotDocPageCheck,
    SlotDocPageMove,
    SlotDocPageDelete,
    SlotPageOpen,
    SlotPageReset,
    SlotPageClose,
    SlotPageTags,
    SlotPageRead,
    SlotPageWrite,
    SlotPageGetData,
    SlotGetName,
    SlotSetIOFns,
    SlotGetIOFns,
    SlotGetFormatCount,
    SlotGetFormatName,
    DriverBaseSlotCount,
    SlotGetIOFnsW = DriverBaseSlotCount,
    SlotGetFormatNameW,
    SlotSetIOFnsW,
    DriverEntrySlotCount,
};

// The host allocates the table; the set-up functions fill it.
typedef void (*DriverEntry)(void);
typedef struct DriverEntryTable {
    DriverEntry slot[DriverEntrySlotCount];
} DriverEntryTable;

KAV_EXTERN_C_BEGIN
KAV_EXPORT int KAV_CALL KavIFSetup(int *interfaceVersion, DriverEntryTable *table);
KAV_EXPORT int KAV_CALL KavIFSetupEx(int *interfaceVersion, DriverEntryTable *table, int slotCount);

KAV_EXPORT int KAV_CALL KavGifNew(GifDocument **doc);
KAV_EXPORT int KAV_CALL KavGifNew2(GifDocument **doc, TagList *docTags);
KAV_EXPORT int KAV_CALL KavGifFree(GifDocument *doc);
KAV_EXPORT int KAV_CALL KavGifError(GifDocument *doc);
KAV_EXPORT int KAV_CALL KavGifDocOpen(GifDocument *doc);
KAV_EXPORT int KAV_CALL KavGifDocClose(GifDocument *doc);
KAV_EXPORT KavAddrResult KAV_CALL KavGifDocTags(GifDocument *doc);
KAV_EXPORT int KAV_CALL KavGifDocPageCount(GifDocument *doc);
KAV_EXPORT int KAV_CALL KavGifDocPageCheck(GifDocument *doc, int32_t unused, int *flag);
KAV_EXPORT int KAV_CALL KavGifDocPageMove(GifDocument *doc, int32_t a, int32_t b, int32_t c);
KAV_EXPORT int KAV_CALL KavGifDocPageDelete(GifDocument *doc, int32_t a, int32_t b);
KAV_EXPORT int KAV_CALL KavGifPageOpen(GifDocument *doc, GifPage **page, int32_t pageNumber,
                                       int32_t mode);
KAV_EXPORT int KAV_CALL KavGifPageReset(GifPage *page);
KAV_EXPORT int KAV_CALL KavGifPageClose(GifPage *page);
KAV_EXPORT KavAddrResult KAV_CALL KavGifPageTags(GifPage *page);
KAV_EXPORT int KAV_CALL KavGifPageRead(GifPage *page, void *buffer, int32_t count);
KAV_EXPORT int KAV_CALL KavGifPageWrite(GifPage *page, const void *data, uint32_t count);
KAV_EXPORT int KAV_CALL KavGifPageGetData(GifPage *page, Tag *tag, int32_t start, int32_t type,
                                          int32_t count, void *buffer);
KAV_EXPORT int KAV_CALL KavGifGetName(char *name);
// Also in the slot of KavGifSetIOFnsW: one function under both names.
KAV_EXPORT int KAV_CALL KavGifSetIOFns(GifDocument *doc, const IoFunctionTable *table);
KAV_EXPORT int KAV_CALL KavGifGetIOFns(GifDocument *doc, IoFunctionTable *out);
KAV_EXPORT int KAV_CALL KavGifGetFormatCount(intptr_t value1, intptr_t value2, int16_t *count);
KAV_EXPORT int KAV_CALL KavGifGetFormatName(intptr_t value1, intptr_t value2, intptr_t value3,
                                            intptr_t value4, intptr_t value5);
KAV_EXPORT int KAV_CALL KavGifGetIOFnsW(GifDocument *doc, IoFunctionTable *out);
KAV_EXPORT int KAV_CALL KavGifGetFormatNameW(intptr_t value1, intptr_t value2, intptr_t value3,
                                             intptr_t value4, intptr_t value5);
KAV_EXTERN_C_END
