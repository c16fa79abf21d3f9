// The two built-in tables, and the narrow entries that convert names for the
// wide operations. Handles from both tables are the same handles.
#include "fileio/builtin.h"

#include "abi/errors.h"
#include "fileio/kavmem.h"
#include "fileio/localfile.h"

namespace {
// Each narrow entry makes temporary wide copies, calls the matching wide operation and returns its
// result unchanged. The copies are held in locals that last until that operation has returned.
// Close, write, read and seek take no names, so both tables share the same functions for them.
const char *Narrow(const void *text) { return static_cast<const char *>(text); }
}  // namespace

IoHandle OpenWithWideCopies(IoOpenProc open, const char *name, int32_t fileFormat, int32_t ioCode,
                            const char *baseLocation, int32_t openMode) {
    // A null name is not a failure here: only a non-null name without a copy gives KavErrNoMemory,
    // and then `open` is never called.
    const WideCopy wideName = MakeWideCopy(name);
    if (name && !wideName) return KavErrNoMemory;
    const WideCopy wideBase = MakeWideCopy(baseLocation);
    if (baseLocation && !wideBase) return KavErrNoMemory;
    return open(wideName.get(), fileFormat, ioCode, wideBase.get(), openMode);
}

// Only the name is converted; baseLocation reaches FileCreateW as it came, whereas FileOpenA
// converts both.
IoHandle KAV_CALL FileCreateA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags) {
    const WideCopy wideName = MakeWideCopy(Narrow(name));
    if (name && !wideName) return KavErrNoMemory;
    return FileCreateW(wideName.get(), fileFormat, ioCode, baseLocation, createFlags);
}

IoHandle KAV_CALL FileOpenA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode) {
    return OpenWithWideCopies(FileOpenW, Narrow(name), fileFormat, ioCode, Narrow(baseLocation), openMode);
}

int32_t KAV_CALL FileRemoveA(const void *name, int32_t removeArg) {
    const WideCopy wideName = MakeWideCopy(Narrow(name));
    if (name && !wideName) return KavErrNoMemory;
    return FileRemoveW(wideName.get(), removeArg);
}

const IoFunctionTable BuiltinIoTableW = {
    IoVersionWide, FileCreateW, FileRemoveW, FileOpenW, FileClose, FileWrite, FileRead, FileSeek, {}, 0};
// Entries are positional, with write before read; only version, create, remove and open differ
// from the wide table.
const IoFunctionTable BuiltinIoTableA = {
    IoVersionNarrow, FileCreateA, FileRemoveA, FileOpenA, FileClose, FileWrite, FileRead, FileSeek, {}, 0};
