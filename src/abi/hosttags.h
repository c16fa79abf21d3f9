// The host tag library (vudorede) as the driver and every other user call
// it: by ordinal on Windows (src/host/vudorede.def makes the driver's import
// library), by name on Linux.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"
#include "abi/tags.h"

KAV_EXTERN_C_BEGIN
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
KAV_EXTERN_C_END

// Looked up by name in the loaded host module, never imported.
typedef int(KAV_CALL *TagUnicodeGetCountProc)(Tag *tag, int32_t *count);
KAV_TEXT_CONSTANT(HostTagModuleName, "vudorede.dll");
KAV_TEXT_CONSTANT(TagUnicodeGetCountName, "KavtTagUnicodeGetCount");
