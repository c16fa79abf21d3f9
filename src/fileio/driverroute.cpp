// The driver route of the built-in operations: a name that a prefix driver
// serves lives its whole life in that driver's table, and the FileObject
// keeps only the driver's handle.
#include "fileio/driverroute.h"

#include "abi/errors.h"
#include "fileio/errormap.h"
#include "fileio/iowrappers.h"

namespace {
constexpr int32_t NoOperation = KavErrNotAvailable;
}  // namespace

IoHandle DriverCreate(FileObject *object, const char16_t *name, int32_t fileFormat, int32_t ioCode,
                      const void *baseLocation, int32_t createFlags) {
    const IoFunctionTable &table = *object->driver->table;
    // A name the record cannot hold is refused before the driver makes anything.
    if (!table.create || !StoreObjectName(object, name)) {
        const int32_t result = table.create ? KavErrCreate : MapSystemError(KavErrCreate);
        ReleaseFileObject(object);
        return result;
    }
    object->driverHandle = IoCreate(table, name, fileFormat, ioCode, baseLocation, createFlags);
    if (object->driverHandle > 0) return FileObjectHandle(object);
    // The driver's own code is not passed on.
    const int32_t result = MapSystemError(KavErrCreate);
    ReleaseFileObject(object);
    return result;
}

IoHandle DriverOpen(FileObject *object, const char16_t *name, int32_t fileFormat, int32_t ioCode,
                    const void *baseLocation, int32_t openMode) {
    const IoFunctionTable &table = *object->driver->table;
    if (!table.open || !StoreObjectName(object, name)) {
        ReleaseFileObject(object);
        return KavErrOpen;
    }
    object->driverHandle = IoOpen(table, name, fileFormat, ioCode, baseLocation, openMode);
    if (object->driverHandle > 0) return FileObjectHandle(object);
    ReleaseFileObject(object);
    return KavErrOpen;
}

int32_t DriverRemove(const IoDriverEntry *driver, const char16_t *name, int32_t removeArg) {
    const IoFunctionTable &table = *driver->table;
    if (!table.remove) return MapSystemError(NoOperation);
    return IoRemove(table, name, removeArg);
}

int32_t DriverClose(FileObject *object) {
    const IoFunctionTable &table = *object->driver->table;
    // The caller drops the handle whatever close answers, so the record goes
    // with it even when the driver has no close to call: kept, it would leak.
    const int32_t result = table.close ? IoClose(table, object->driverHandle) : MapSystemError(NoOperation);
    ReleaseFileObject(object);
    return result;
}

int32_t DriverRead(FileObject *object, void *buffer, uint32_t count) {
    const IoFunctionTable &table = *object->driver->table;
    if (!table.read) return MapSystemError(NoOperation);
    return IoRead(table, object->driverHandle, buffer, count);
}

int32_t DriverWrite(FileObject *object, const void *buffer, uint32_t count) {
    const IoFunctionTable &table = *object->driver->table;
    if (!table.write) return MapSystemError(NoOperation);
    return IoWrite(table, object->driverHandle, buffer, count);
}

int32_t DriverSeek(FileObject *object, int32_t distance, int32_t method) {
    const IoFunctionTable &table = *object->driver->table;
    if (!table.seek) return MapSystemError(NoOperation);
    return IoSeek(table, object->driverHandle, distance, method);
}
