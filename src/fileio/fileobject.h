// The record behind every handle of the built-in file operations, and its
// handle; it knows nothing of the routes that fill it.
#pragma once

#include <cstdint>

#include "abi/iotable.h"
#include "platform/platform.h"

struct IoDriverEntry;

// Units of FileObject::name, terminator included.
constexpr int FileObjectNameUnits = 260;

// Access rights asked for at open.
constexpr uint32_t AccessRead = platform::FileAccessRead;
constexpr uint32_t AccessWrite = platform::FileAccessWrite;
constexpr uint32_t AccessReadWrite = AccessRead | AccessWrite;
// Sharing modes asked for at open.
constexpr uint32_t ShareNone = 0;
constexpr uint32_t ShareRead = platform::FileShareRead;
constexpr uint32_t ShareWrite = platform::FileShareWrite;
constexpr uint32_t ShareReadWrite = ShareRead | ShareWrite;

// How much of a network resource has come, and how fast, where the service
// can tell what has arrived before a read waits for it (WININET): the
// user's limits, read at open, and the current stall window. Where the
// service cannot tell, availableProc is null and reads go as they come.
// The time of the open, and where the service can tell what has come the
// waits of every read, count against the whole transfer's deadline.
struct NetworkMeter {
    int64_t stallMicros;   // each window of this much time spent waiting for the server...
    int64_t windowMicros;  // (waited in the current window)
    int64_t totalMicros;   // the whole transfer may take this long...
    int64_t spentMicros;   // (taken so far, by the open and the reads)
    void *availableProc;   // InternetQueryDataAvailable
    int32_t maxBytes;      // no read goes past this position
    int32_t stallBytes;    // ...must bring this many bytes
    int32_t windowBytes;   // come in the current window
    int32_t position;      // bytes into the resource
    int32_t cutOff;        // the cause (abi/netfailure.h) once a limit or a failure ended the
                           // transfer: reads fail from then on
};

// One per open or created file. Fields that hold addresses or system handles
// are pointer-sized, so 32 bits on the 32-bit target.
struct FileObject {
    IoDriverEntry *driver;           // the prefix driver serving the object, or null
    int32_t driverHandle;            // the driver's own handle
    platform::FileHandle localFile;  // platform::NoFile while no local file is open
    void *internetRoot;
    void *resource;                  // not null exactly when the object is a network source
    platform::Library internetModule;
    void *readProc;
    void *setPointerProc;
    int32_t isFtp;
    int32_t ftpPos;
    int32_t ftpEnd;
    int32_t reopenForWrite;          // 1 while write access is asked for but not yet held
    char16_t name[FileObjectNameUnits];
    uint32_t access;
    uint32_t share;
    NetworkMeter meter;              // network sources only
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FileObject) == 632, "FileObject layout of the 32-bit target");
#endif

// A zero-filled record from the local heap, with its handle reserved; null
// when memory (or the handle space) is exhausted. localFile starts as NoFile.
FileObject *NewFileObject();
// The handle of a record from NewFileObject: always positive.
IoHandle FileObjectHandle(const FileObject *object);
// The record behind a handle; null for a handle that no open record has.
FileObject *FileObjectFromHandle(IoHandle handle);
// Frees the record and its handle. It closes nothing: the route that opened
// a file or a network source releases it first.
void ReleaseFileObject(FileObject *object);

// The records made and not released yet, in the whole process.
int LiveFileObjects();

// Copies name into object->name; false, leaving the field empty, when it
// has more than FileObjectNameUnits - 1 units.
bool StoreObjectName(FileObject *object, const char16_t *name);
// True when name begins with the ASCII text prefix, compared without regard
// to case.
bool NameBeginsWithNoCase(const char16_t *name, const char *prefix);
