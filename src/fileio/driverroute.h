// The driver route of the built-in operations: names a prefix driver serves.
#pragma once

#include <cstdint>

#include "abi/iotable.h"
#include "fileio/fileobject.h"
#include "fileio/prefix.h"

// For an object whose driver is set (remove: for the row FindIoDriver
// returned). Create and open either return the object's handle or release
// the object and fail.
IoHandle DriverCreate(FileObject *object, const char16_t *name, int32_t fileFormat, int32_t ioCode,
                      const void *baseLocation, int32_t createFlags);
IoHandle DriverOpen(FileObject *object, const char16_t *name, int32_t fileFormat, int32_t ioCode,
                    const void *baseLocation, int32_t openMode);
int32_t DriverRemove(const IoDriverEntry *driver, const char16_t *name, int32_t removeArg);
// Releases the object whatever the driver's close returns.
int32_t DriverClose(FileObject *object);
int32_t DriverRead(FileObject *object, void *buffer, uint32_t count);
int32_t DriverWrite(FileObject *object, const void *buffer, uint32_t count);
int32_t DriverSeek(FileObject *object, int32_t distance, int32_t method);
