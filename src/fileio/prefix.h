// Names routed by prefix to the I/O table of another library ("mem:").
#pragma once

#include <cstdint>

#include "abi/iotable.h"
#include "fileio/fileobject.h"
#include "platform/platform.h"

// One row of the process-wide driver table; a null prefix ends the table.
struct IoDriverEntry {
    const char16_t *prefix;
    const char16_t *library;
    int32_t loadFailed;  // 1 once the library failed to load or its table was refused
    platform::Library module;
    const IoFunctionTable *table;  // set when the row is usable
};

// The process-wide rows: "mem:" names go to the memory I/O library. Each
// row is filled once, by the first name that matches it, and then only read.
extern IoDriverEntry ioDriverTable[];

// The first row whose prefix begins name (compared unit by unit, case
// included), or null.
IoDriverEntry *MatchIoDriver(const char16_t *name);
// The usable row for name, loading its library on first use, or null. When
// object is given and a row is found, it is recorded in object->driver.
// Threads that meet a row being loaded wait for the load to finish.
IoDriverEntry *FindIoDriver(FileObject *object, const char16_t *name);

// For tests only, which need a process whose row reaches another library:
// points the row of prefix at library before the row is first used. False,
// changing nothing, when no row has the prefix or the row was already used.
// Call it before any document is opened, from one thread.
bool IoDriverUseLibraryForTesting(const char16_t *prefix, const char16_t *library);
