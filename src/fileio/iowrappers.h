// The seven call wrappers the rest of the driver reaches a document's table
// of file operations through.
#pragma once

#include <cstdint>

#include "abi/errors.h"
#include "abi/iotable.h"

// Call wrappers: the name arrives as UTF-16 and is converted for a narrow table.
IoHandle IoCreate(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                  int32_t ioCode, const void *baseLocation, int32_t createFlags);
IoHandle IoOpen(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                int32_t ioCode, const void *baseLocation, int32_t openMode);
int32_t IoRemove(const IoFunctionTable &table, const char16_t *name, int32_t removeArg);
// The transfer wrappers are inline: every sub-block passes through them
// twice, and each is no more than the table's own call.
inline int32_t IoClose(const IoFunctionTable &table, IoHandle handle) { return table.close(handle); }
inline int32_t IoRead(const IoFunctionTable &table, IoHandle handle, void *buffer, uint32_t count) {
    return table.read(handle, buffer, count);
}
inline int32_t IoWrite(const IoFunctionTable &table, IoHandle handle, const void *buffer, uint32_t count) {
    return table.write(handle, buffer, count);
}
inline int32_t IoSeek(const IoFunctionTable &table, IoHandle handle, int32_t distance, int32_t method) {
    return table.seek(handle, distance, method);
}
