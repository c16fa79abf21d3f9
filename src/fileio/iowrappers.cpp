// The seven wrappers through which the driver calls any file-operation table.
#include "fileio/iowrappers.h"
#include "fileio/kavmem.h"

namespace {

// Calls `op` with the name in the form the table takes: unchanged for a wide
// table, as a narrow copy otherwise. A copy that cannot be made fails the
// call rather than pass on a missing name.
template <typename Call>
int32_t WithTableName(const IoFunctionTable &table, const char16_t *name, Call call) {
    if (IoTableIsWide(table)) return call(static_cast<const void *>(name));
    const NarrowCopy copy = MakeNarrowCopy(name);
    if (!copy) return KavErrNoMemory;
    return call(static_cast<const void *>(copy.get()));
}

}  // namespace

IoHandle IoCreate(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                  int32_t ioCode, const void *baseLocation, int32_t createFlags) {
    return WithTableName(table, name, [&](const void *n) {
        return table.create(n, fileFormat, ioCode, baseLocation, createFlags);
    });
}

IoHandle IoOpen(const IoFunctionTable &table, const char16_t *name, int32_t fileFormat,
                int32_t ioCode, const void *baseLocation, int32_t openMode) {
    return WithTableName(table, name, [&](const void *n) {
        return table.open(n, fileFormat, ioCode, baseLocation, openMode);
    });
}

int32_t IoRemove(const IoFunctionTable &table, const char16_t *name, int32_t removeArg) {
    return WithTableName(table, name, [&](const void *n) { return table.remove(n, removeArg); });
}
