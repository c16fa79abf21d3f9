// Entry points that are not built yet: each answers "operation not available".
#include "driver/entrypoints.h"

extern "C" {

int KAV_CALL KavGifGetFormatCount(intptr_t, intptr_t, int16_t *) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatName(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }
int KAV_CALL KavGifGetFormatNameW(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return KavErrNotAvailable; }

}  // extern "C"
