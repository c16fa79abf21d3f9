// The localisation library (vuzevir) as the driver calls it: by ordinal on
// Windows (src/host/vuzevir.def), by name on Linux.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"

KAV_EXTERN_C_BEGIN
int KAV_CALL LocStringLength(const char *text);                              // 71
const char *KAV_CALL LocStringCopy(char *buffer, const char *text, int size); // 70
const void *KAV_CALL LocMessageLookup(const char *message, int32_t *size);    // 64
const char *KAV_CALL LocMessageCopy(char *buffer, const void *ref, int size); // 67
KAV_EXTERN_C_END
