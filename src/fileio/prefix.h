// Names routed by prefix to the I/O table of another library ("mem:").
#pragma once

#include <cstdint>

#include "fileio/fileobject.h"
#include "fileio/iotable.h"
#include "platform/platform.h"

// One row of the process-wide driver table; a null prefix ends the table.
struct IoDriverEntry {
    const char16_t *prefix;
    const char16_t *library;
    int32_t loadFailed;  // 1 once the library failed to load or its table was refused
    platform::Library module;
    const IoFunctionTable *table;  // set when the row is usable
};

// The usable row for name, loading its library on first use, or null. When
// object is given and a row is found, it is recorded in object->driver.
IoDriverEntry *FindIoDriver(FileObject *object, const char16_t *name);

// The driver route of the built-in operations, for an object whose driver
// is set (remove: for the row FindIoDriver returned). Create and open either
// return the object's handle or release the object and fail.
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
