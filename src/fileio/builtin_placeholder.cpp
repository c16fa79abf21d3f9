// Placeholder built-in tables until the local-file operations are built:
// every operation answers "operation not available".
#include "fileio/iotable.h"

namespace {
// Each stub ignores its arguments and returns KavErrNotAvailable, which is negative, so create and
// open fail like the other operations and never yield a handle.
IoHandle KAV_CALL NoCreate(const void *, int32_t, int32_t, const void *, int32_t) { return KavErrNotAvailable; }
int32_t KAV_CALL NoRemove(const void *, int32_t) { return KavErrNotAvailable; }
int32_t KAV_CALL NoClose(IoHandle) { return KavErrNotAvailable; }
int32_t KAV_CALL NoWrite(IoHandle, const void *, uint32_t) { return KavErrNotAvailable; }
int32_t KAV_CALL NoRead(IoHandle, void *, uint32_t) { return KavErrNotAvailable; }
int32_t KAV_CALL NoSeek(IoHandle, int32_t, int32_t) { return KavErrNotAvailable; }
}  // namespace

// NoCreate fills both the create and the open slot, since the two take the same parameter types;
// the two tables differ only in their version.
const IoFunctionTable BuiltinIoTableW = {IoVersionWide, NoCreate, NoRemove, NoCreate, NoClose, NoWrite, NoRead, NoSeek, {}, 0};
const IoFunctionTable BuiltinIoTableA = {IoVersionNarrow, NoCreate, NoRemove, NoCreate, NoClose, NoWrite, NoRead, NoSeek, {}, 0};
