// Entry points that are not built yet: each answers "operation not available".
#include "driver/entrypoints.h"

extern "C" {

int KAV_CALL KavGifNew(GifDocument **) { return KavErrNotAvailable; }
int KAV_CALL KavGifNew2(GifDocument **, TagList *) { return KavErrNotAvailable; }
int KAV_CALL KavGifFree(GifDocument *) { return KavErrNotAvailable; }
int KAV_CALL KavGifError(GifDocument *) { return KavErrNotAvailable; }
int KAV_CALL KavGifDocOpen(GifDocument *) { return KavErrNotAvailable; }
int KAV_CALL KavGifDocClose(GifDocument *) { return KavErrNotAvailable; }
KavAddrResult KAV_CALL KavGifDocTags(GifDocument *) { return KavErrNotAvailable; }
int KAV_CALL KavGifDocPageCount(GifDocument *) { return KavErrNotAvailable; }
int KAV_CALL KavGifDocPageCheck(GifDocument *, int32_t, int *) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageOpen(GifDocument *, GifPage **, int32_t, int32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageReset(GifPage *) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageClose(GifPage *) { return KavErrNotAvailable; }
KavAddrResult KAV_CALL KavGifPageTags(GifPage *) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageRead(GifPage *, void *, int32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageWrite(GifPage *, const void *, uint32_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifPageGetData(GifPage *, Tag *, int32_t, int32_t, int32_t, void *) { return KavErrNotAvailable; }
int KAV_CALL KavGifSetIOFns(GifDocument *, const IoFunctionTable *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetIOFns(GifDocument *, IoFunctionTable *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetIOFnsW(GifDocument *, IoFunctionTable *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatCount(intptr_t, intptr_t, int16_t *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatName(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatNameW(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }

}  // extern "C"

#if !defined(_WIN32)
// The wide-name set-up is the same function under a second export name.
extern "C" KAV_EXPORT int KAV_CALL KavGifSetIOFnsW(GifDocument *, const IoFunctionTable *)
    __attribute__((alias("KavGifSetIOFns")));
#endif
