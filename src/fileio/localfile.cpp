// The built-in wide operations: the open picks the route (prefix driver,
// network source, local file), every later call follows the object's route,
// and local files are served here.
#include "fileio/localfile.h"

#include "abi/errors.h"
#include "fileio/driverroute.h"
#include "fileio/errormap.h"
#include "fileio/fileobject.h"
#include "fileio/ftpseek.h"
#include "fileio/network.h"
#include "fileio/prefix.h"

namespace {

constexpr int32_t CreateAttributeBits = 0x0007;
// Larger reads would report a count that looks like an error.
constexpr uint32_t MaxReadCount = 0x7FFFFFFF;

constexpr uint32_t AccessOfMode[4] = {AccessRead, AccessWrite, AccessReadWrite, AccessReadWrite};

uint32_t ShareOfMode(int32_t openMode) {
    switch (openMode & 0xF0) {
    case 0x10: return ShareNone;
    case 0x20: return ShareRead;
    case 0x30: return ShareWrite;
    default: return ShareReadWrite;
    }
}

const char16_t *Wide(const void *name) { return static_cast<const char16_t *>(name); }

// Puts a file held read-only for a pending write into write mode, at the
// position it had. 0 when it is ready for the write.
int32_t ReopenForWrite(FileObject *object) {
    int64_t position = 0;
    if (!platform::SeekLocalFile(object->localFile, 0, platform::FileFromCurrent, &position)) {
        return MapSystemError(KavErrSeek);
    }
    if (!platform::CloseLocalFile(object->localFile)) {
        const int32_t result = MapSystemError(KavErrClose);
        // Whatever the system says, the handle is no longer one to use.
        object->localFile = platform::NoFile;
        return result;
    }
    object->localFile = platform::OpenLocalFile(object->name, object->access, object->share,
                                                platform::FileOpenExisting, platform::FileAttributeNormal);
    const bool refused = object->localFile == platform::NoFile;
    if (refused) {
        object->access = AccessRead;
        object->localFile = platform::OpenLocalFile(object->name, AccessRead, object->share,
                                                    platform::FileOpenExisting, platform::FileAttributeNormal);
        if (object->localFile == platform::NoFile) return MapSystemError(KavErrOpen);
    }
    if (!platform::SeekLocalFile(object->localFile, position, platform::FileFromStart, nullptr)) {
        return MapSystemError(KavErrSeek);
    }
    return refused ? KavErrWrite : 0;
}

// Releases an object whatever its open left in it: a failed network attempt
// may leave the internet library loaded in an object that then goes on as a
// local file.
void Discard(FileObject *object) {
    if (object->internetModule) NetworkRelease(object);
    ReleaseFileObject(object);
}

int32_t LocalClose(FileObject *object) {
    // A file whose write reopen left it without one has nothing to close.
    if (object->localFile == platform::NoFile) {
        Discard(object);
        return 0;
    }
    // The record goes whatever the system says: the caller drops the handle
    // after any close, so a record kept for a later close would never be
    // released.
    const int32_t result = platform::CloseLocalFile(object->localFile) ? 0 : MapSystemError(KavErrClose);
    Discard(object);
    return result;
}

int32_t LocalRead(FileObject *object, void *buffer, uint32_t count) {
    uint32_t done = 0;
    if (!platform::ReadLocalFile(object->localFile, buffer, count < MaxReadCount ? count : MaxReadCount, &done)) {
        return MapSystemError(KavErrRead);
    }
    return static_cast<int32_t>(done);
}

int32_t LocalWrite(FileObject *object, const void *buffer, uint32_t count) {
    if (object->reopenForWrite == 1) {
        const int32_t result = ReopenForWrite(object);
        if (result != 0) return result;
    }
    uint32_t done = 0;
    if (!platform::WriteLocalFile(object->localFile, buffer, count, &done)) {
        if (platform::LastSystemError() == platform::ErrorDiskFull) return KavErrDiskFull;
        return MapSystemError(KavErrWrite);
    }
    if (done != count) return KavErrDiskFull;
    object->reopenForWrite = 0;
    return 0;
}

int32_t LocalSeek(FileObject *object, int32_t distance, int32_t method) {
    int64_t position = 0;
    if (!platform::SeekLocalFile(object->localFile, distance, method, &position)) {
        return MapSystemError(KavErrSeek);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(position));
}

int32_t NetworkClose(FileObject *object) {
    Discard(object);
    return 0;
}

// Network sources are read-only.
int32_t NetworkWrite(FileObject *, const void *, uint32_t) { return KavErrAccessDenied; }

// What an open object's calls do on its route.
struct FileRoute {
    int32_t (*close)(FileObject *object);
    int32_t (*read)(FileObject *object, void *buffer, uint32_t count);
    int32_t (*write)(FileObject *object, const void *buffer, uint32_t count);
    int32_t (*seek)(FileObject *object, int32_t distance, int32_t method);
};

constexpr FileRoute DriverRoute = {DriverClose, DriverRead, DriverWrite, DriverSeek};
constexpr FileRoute NetworkRoute = {NetworkClose, NetworkRead, NetworkWrite, NetworkSeek};
// An ftp source, which the service cannot position, is read as any other
// network source and positioned by reading.
constexpr FileRoute FtpRoute = {NetworkClose, NetworkRead, NetworkWrite, FtpSeek};
constexpr FileRoute LocalRoute = {LocalClose, LocalRead, LocalWrite, LocalSeek};

// The route the open gave the object: the one place that tells them apart.
const FileRoute &RouteOf(const FileObject *object) {
    if (object->driver) return DriverRoute;
    if (IsNetworkSource(object)) return object->isFtp == 1 ? FtpRoute : NetworkRoute;
    return LocalRoute;
}

}  // namespace

IoHandle KAV_CALL FileCreateW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags) {
    FileObject *object = NewFileObject();
    if (!object) return MapSystemError(KavErrNoMemory);
    if (!name) {
        Discard(object);
        return KavErrCreate;
    }
    if (FindIoDriver(object, Wide(name))) {
        return DriverCreate(object, Wide(name), fileFormat, ioCode, baseLocation, createFlags);
    }
    // Network sources are read-only, and a URL never names a local file.
    if (IsUrlName(Wide(name))) {
        Discard(object);
        return KavErrCreate;
    }
    object->reopenForWrite = 0;
    const uint32_t access = (createFlags & IoCreateReadOnly) ? AccessRead : AccessReadWrite;
    const uint32_t disposition = (createFlags & IoCreateOnlyNew) ? platform::FileCreateNew : platform::FileCreateAlways;
    const uint32_t attributes = platform::FileAttributeNormal | static_cast<uint32_t>(createFlags & CreateAttributeBits);
    object->localFile = platform::OpenLocalFile(Wide(name), access, ShareReadWrite, disposition, attributes);
    if (object->localFile == platform::NoFile) {
        const int32_t result = MapSystemError(KavErrCreate);
        Discard(object);
        return result;
    }
    return FileObjectHandle(object);
}

IoHandle KAV_CALL FileOpenW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode) {
    ClearNetworkFailure();
    const uint32_t access = AccessOfMode[openMode & 3];
    const uint32_t share = ShareOfMode(openMode);
    FileObject *object = NewFileObject();
    if (!object) return MapSystemError(KavErrNoMemory);
    object->access = access;
    object->share = share;
    uint32_t openAccess = access;
    if (access & AccessWrite) {
        openAccess = AccessRead;
        object->reopenForWrite = 1;
    }
    if (!name) {
        Discard(object);
        return KavErrOpen;
    }
    if (FindIoDriver(object, Wide(name))) {
        return DriverOpen(object, Wide(name), fileFormat, ioCode, baseLocation, openMode);
    }
    const NetworkAttempt attempt = NetworkOpen(object, Wide(name), Wide(baseLocation));
    if (attempt == NetworkAttempt::Opened) return FileObjectHandle(object);
    // What the network refused (a missing resource, a certificate nobody
    // vouches for) is not looked for on the disk instead.
    if (attempt == NetworkAttempt::Refused) {
        Discard(object);
        return KavErrOpen;
    }

    const char16_t *local = Wide(name);
    if (NameBeginsWithNoCase(local, "file://")) local = platform::PathOfFileUrl(local + 7);
    if (!StoreObjectName(object, local)) {
        Discard(object);
        return KavErrOpen;
    }
    object->localFile = platform::OpenLocalFile(object->name, openAccess, share, platform::FileOpenExisting,
                                                platform::FileAttributeNormal);
    if (object->localFile == platform::NoFile) {
        Discard(object);
        return KavErrOpen;
    }
    return FileObjectHandle(object);
}

int32_t KAV_CALL FileRemoveW(const void *name, int32_t removeArg) {
    if (!name) return KavErrDelete;
    if (const IoDriverEntry *driver = FindIoDriver(nullptr, Wide(name))) {
        return DriverRemove(driver, Wide(name), removeArg);
    }
    if (IsUrlName(Wide(name))) return KavErrDelete;
    if (!platform::DeleteLocalFile(Wide(name))) return MapSystemError(KavErrDelete);
    return 0;
}

int32_t KAV_CALL FileClose(IoHandle handle) {
    if (handle == 0) return 0;
    FileObject *object = FileObjectFromHandle(handle);
    if (!object) return KavErrInvalidHandle;
    return RouteOf(object).close(object);
}

int32_t KAV_CALL FileRead(IoHandle handle, void *buffer, uint32_t count) {
    FileObject *object = FileObjectFromHandle(handle);
    if (!object) return KavErrInvalidHandle;
    return RouteOf(object).read(object, buffer, count);
}

int32_t KAV_CALL FileWrite(IoHandle handle, const void *buffer, uint32_t count) {
    FileObject *object = FileObjectFromHandle(handle);
    if (!object) return KavErrInvalidHandle;
    return RouteOf(object).write(object, buffer, count);
}

int32_t KAV_CALL FileSeek(IoHandle handle, int32_t distance, int32_t method) {
    FileObject *object = FileObjectFromHandle(handle);
    if (!object) return KavErrInvalidHandle;
    return RouteOf(object).seek(object, distance, method);
}
