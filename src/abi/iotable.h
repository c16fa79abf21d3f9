// The table of file operations a document reads and writes through, as the
// host, the driver and the I/O driver libraries exchange it.
#pragma once

#include <cstdint>

#include "abi/kavcall.h"

// Handles: every success is positive, every failure a negative result code.
using IoHandle = int32_t;

// Names are UTF-16 (char16_t) for a version-4 table, narrow ANSI text otherwise.
using IoCreateProc = IoHandle(KAV_CALL *)(const void *name, int32_t fileFormat, int32_t ioCode,
                                          const void *baseLocation, int32_t createFlags);
using IoRemoveProc = int32_t(KAV_CALL *)(const void *name, int32_t removeArg);
using IoOpenProc = IoHandle(KAV_CALL *)(const void *name, int32_t fileFormat, int32_t ioCode,
                                        const void *baseLocation, int32_t openMode);
using IoCloseProc = int32_t(KAV_CALL *)(IoHandle handle);
using IoWriteProc = int32_t(KAV_CALL *)(IoHandle handle, const void *buffer, uint32_t count);
using IoReadProc = int32_t(KAV_CALL *)(IoHandle handle, void *buffer, uint32_t count);
using IoSeekProc = int32_t(KAV_CALL *)(IoHandle handle, int32_t distance, int32_t method);

// 13 machine words, exchanged by copying all of them.
struct IoFunctionTable {
    uintptr_t version = 0;  // low 16 bits: 4 = wide names, anything else narrow
    IoCreateProc create = nullptr;
    IoRemoveProc remove = nullptr;
    IoOpenProc open = nullptr;
    IoCloseProc close = nullptr;
    IoWriteProc write = nullptr;
    IoReadProc read = nullptr;
    IoSeekProc seek = nullptr;
    uintptr_t reserved[4] = {};
    uintptr_t extra = 0;
};
static_assert(sizeof(IoFunctionTable) == 13 * sizeof(void *), "IoFunctionTable is 13 words");

constexpr uint16_t IoVersionWide = 4;
constexpr uint16_t IoVersionNarrow = 3;

// The version a table states: the low 16 bits of its first word.
constexpr uint16_t IoTableVersion(const IoFunctionTable &table) {
    return static_cast<uint16_t>(table.version & 0xFFFF);
}
constexpr bool IoTableIsWide(const IoFunctionTable &table) {
    return IoTableVersion(table) == IoVersionWide;
}

enum IoSeekMethod : int32_t { IoSeekStart = 0, IoSeekCurrent = 1, IoSeekEnd = 2 };

// Create flags: a file that takes no writes (also its read-only attribute),
// and failing rather than replacing a file that exists.
constexpr int32_t IoCreateReadOnly = 0x0001;
constexpr int32_t IoCreateOnlyNew = 0x8000;

// Names that begin with this prefix, case as given, go to the memory I/O
// library's table: the one prefix the driver routes, in narrow or wide text.
template <class Char>
constexpr Char MemoryNamePrefix[] = {Char('m'), Char('e'), Char('m'), Char(':'), Char('\0')};

// What an I/O driver library exports for the prefix table: the wide form
// first, the narrow one where the wide one is missing.
using IoGetFuncsProc = const IoFunctionTable *(KAV_CALL *)();
constexpr const char *IoGetFuncsWideName = "RIOGetIOFuncsW";
constexpr const char *IoGetFuncsNarrowName = "RIOGetIOFuncs";
