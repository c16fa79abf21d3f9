// Entry points that are not built yet: each answers "operation not available".
#include "driver/entrypoints.h"

extern "C" {

int KAV_CALL KavGifPageOpen(GifDocument *, GifPage **, int32_t, int32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageReset(GifPage *) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageClose(GifPage *) { return KavErrNotAvailable; }
KavAddrResult KAV_CALL KavGifPageTags(GifPage *) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageRead(GifPage *, void *, int32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageWrite(GifPage *, const void *, uint32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageGetData(GifPage *, Tag *, int32_t, int32_t, int32_t, void *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatCount(intptr_t, intptr_t, int16_t *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatName(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatNameW(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }

}  // extern "C"
