// The built-in wide operations: each finds the route of a name at open
// (prefix driver, network source, local file) and serves local files itself.
#pragma once

#include <cstdint>

#include "abi/iotable.h"

IoHandle KAV_CALL FileCreateW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags);
IoHandle KAV_CALL FileOpenW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode);
int32_t KAV_CALL FileRemoveW(const void *name, int32_t removeArg);
int32_t KAV_CALL FileClose(IoHandle handle);
int32_t KAV_CALL FileRead(IoHandle handle, void *buffer, uint32_t count);
int32_t KAV_CALL FileWrite(IoHandle handle, const void *buffer, uint32_t count);
int32_t KAV_CALL FileSeek(IoHandle handle, int32_t distance, int32_t method);
