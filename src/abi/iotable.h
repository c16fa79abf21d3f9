// The table of file operations a document reads and writes through, as the
// host, the driver and the I/O driver libraries exchange it.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"

// Handles: every success is positive, every failure a negative result code.
typedef int32_t IoHandle;

// Names are UTF-16 (char16_t) for a version-4 table, narrow ANSI text otherwise.
typedef IoHandle(KAV_CALL *IoCreateProc)(const void *name, int32_t fileFormat, int32_t ioCode,
                                         const void *baseLocation, int32_t createFlags);
typedef int32_t(KAV_CALL *IoRemoveProc)(const void *name, int32_t removeArg);
typedef IoHandle(KAV_CALL *IoOpenProc)(const void *name, int32_t fileFormat, int32_t ioCode,
                                       const void *baseLocation, int32_t openMode);
typedef int32_t(KAV_CALL *IoCloseProc)(IoHandle handle);
typedef int32_t(KAV_CALL *IoWriteProc)(IoHandle handle, const void *buffer, uint32_t count);
typedef int32_t(KAV_CALL *IoReadProc)(IoHandle handle, void *buffer, uint32_t count);
typedef int32_t(KAV_CALL *IoSeekProc)(IoHandle handle, int32_t distance, int32_t method);

// 13 machine words, exchanged by copying all of them; in C++ a table
// starts empty.
struct IoFunctionTable {
    uintptr_t version KAV_INIT(0);  // low 16 bits: 4 = wide names, anything else narrow
    IoCreateProc create KAV_INIT(nullptr);
    IoRemoveProc remove KAV_INIT(nullptr);
    IoOpenProc open KAV_INIT(nullptr);
    IoCloseProc close KAV_INIT(nullptr);
    IoWriteProc write KAV_INIT(nullptr);
    IoReadProc read KAV_INIT(nullptr);
    IoSeekProc seek KAV_INIT(nullptr);
    uintptr_t reserved[4] KAV_INIT({});
    uintptr_t extra KAV_INIT(0);
};

KAV_CONSTANT(uint16_t, IoVersionWide, 4);
KAV_CONSTANT(uint16_t, IoVersionNarrow, 3);

KAV_ENUM(IoSeekMethod, int32_t) { IoSeekStart = 0, IoSeekCurrent = 1, IoSeekEnd = 2 };

// Create flags: a file that takes no writes (also its read-only attribute),
// and failing rather than replacing a file that exists.
KAV_CONSTANT(int32_t, IoCreateReadOnly, 0x0001);
KAV_CONSTANT(int32_t, IoCreateOnlyNew, 0x8000);

// What an I/O driver library exports for the prefix table: the wide form
// first, the narrow one where the wide one is missing.
typedef const IoFunctionTable *(KAV_CALL *IoGetFuncsProc)(void);
KAV_TEXT_CONSTANT(IoGetFuncsWideName, "RIOGetIOFuncsW");
KAV_TEXT_CONSTANT(IoGetFuncsNarrowName, "RIOGetIOFuncs");

#ifdef __cplusplus
static_assert(sizeof(IoFunctionTable) == 13 * sizeof(void *), "IoFunctionTable is 13 words");

// The version a table states: the low 16 bits of its first word.
constexpr uint16_t IoTableVersion(const IoFunctionTable &table) {
    return static_cast<uint16_t>(table.version & 0xFFFF);
}
constexpr bool IoTableIsWide(const IoFunctionTable &table) {
    return IoTableVersion(table) == IoVersionWide;
}

// Names that begin with this prefix, case as given, go to the memory I/O
// library's table: the one prefix the driver routes, in narrow or wide text.
template <class Char>
constexpr Char MemoryNamePrefix[] = {Char('m'), Char('e'), Char('m'), Char(':'), Char('\0')};
#endif
