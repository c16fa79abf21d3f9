// The record behind every handle of the built-in file operations, and what
// the three routes (prefix driver, network source, local file) share.
#pragma once

#include <cstdint>

#include "fileio/iotable.h"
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
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FileObject) == 576, "FileObject layout of the 32-bit target");
#endif

// A zero-filled record from the local heap, with its handle reserved; null
// when memory (or the handle space) is exhausted. localFile starts as NoFile.
FileObject *NewFileObject();
// The handle of a record from NewFileObject: always positive.
IoHandle FileObjectHandle(const FileObject *object);
// The record behind a handle; null for a handle that no open record has.
FileObject *FileObjectFromHandle(IoHandle handle);
// Closes the network handles, frees the internet library when it is set, and
// frees the record. It does not close localFile: callers close it first.
void ReleaseFileObject(FileObject *object);

// The records made and not released yet, in the whole process.
int LiveFileObjects();

// Copies name into object->name; false, leaving the field empty, when it
// has more than FileObjectNameUnits - 1 units.
bool StoreObjectName(FileObject *object, const char16_t *name);
// True when name begins with the ASCII text prefix, compared without regard
// to case.
bool NameBeginsWithNoCase(const char16_t *name, const char *prefix);

// The driver code for the thread's last system error, or fallback when the
// error is not one the table lists (0, no error, included).
int32_t MapSystemError(int32_t fallback);

// The built-in operations behind BuiltinIoTableW and BuiltinIoTableA.
IoHandle KAV_CALL FileCreateW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags);
IoHandle KAV_CALL FileOpenW(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode);
int32_t KAV_CALL FileRemoveW(const void *name, int32_t removeArg);
IoHandle KAV_CALL FileCreateA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags);
IoHandle KAV_CALL FileOpenA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode);
int32_t KAV_CALL FileRemoveA(const void *name, int32_t removeArg);
int32_t KAV_CALL FileClose(IoHandle handle);
int32_t KAV_CALL FileRead(IoHandle handle, void *buffer, uint32_t count);
int32_t KAV_CALL FileWrite(IoHandle handle, const void *buffer, uint32_t count);
int32_t KAV_CALL FileSeek(IoHandle handle, int32_t distance, int32_t method);

// FileOpenA's work with the wide open it calls given as `open`: wide copies
// of name and of a non-null baseLocation (null stays null), -4500 when a
// copy cannot be made.
IoHandle OpenWithWideCopies(IoOpenProc open, const char *name, int32_t fileFormat, int32_t ioCode,
                            const char *baseLocation, int32_t openMode);
