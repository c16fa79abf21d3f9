// The table of file operations every document reads and writes through, and
// the seven call wrappers the rest of the driver uses to reach it.
#pragma once

#include <cstdint>

#include "driver/kavapi.h"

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

enum IoSeekMethod : int32_t { IoSeekStart = 0, IoSeekCurrent = 1, IoSeekEnd = 2 };

inline bool IoTableIsWide(const IoFunctionTable &table) {
    return static_cast<uint16_t>(table.version & 0xFFFF) == IoVersionWide;
}

// Call wrappers: the name arrives as UTF-16 and is converted for a narrow table.
IoHandle IoCreate(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                  int32_t ioCode, const void *baseLocation, int32_t createFlags);
IoHandle IoOpen(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                int32_t ioCode, const void *baseLocation, int32_t openMode);
int32_t IoRemove(const IoFunctionTable &table, const char16_t *name, int32_t removeArg);
int32_t IoClose(const IoFunctionTable &table, IoHandle handle);
int32_t IoRead(const IoFunctionTable &table, IoHandle handle, void *buffer, uint32_t count);
int32_t IoWrite(const IoFunctionTable &table, IoHandle handle, const void *buffer, uint32_t count);
int32_t IoSeek(const IoFunctionTable &table, IoHandle handle, int32_t distance, int32_t method);

// The built-in tables (local files, URLs, prefix drivers).
extern const IoFunctionTable BuiltinIoTableW;  // version 4
extern const IoFunctionTable BuiltinIoTableA;  // version 3
