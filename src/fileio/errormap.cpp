// System errors (Windows numbers on every platform) to driver codes.
#include "fileio/errormap.h"

#include "abi/errors.h"
#include "platform/platform.h"

namespace {

struct SystemErrorRow {
    uint32_t systemError;
    int32_t code;
};

constexpr SystemErrorRow SystemErrorTable[] = {
    {1, KavErrInvalidParameter},   // ERROR_INVALID_FUNCTION
    {87, KavErrInvalidParameter},  // ERROR_INVALID_PARAMETER
    {2, KavErrNotFound},           // ERROR_FILE_NOT_FOUND
    {3, KavErrNotFound},           // ERROR_PATH_NOT_FOUND
    {18, KavErrNotFound},          // ERROR_NO_MORE_FILES
    {4, KavErrNoResources},        // ERROR_TOO_MANY_OPEN_FILES
    {8, KavErrNoResources},        // ERROR_NOT_ENOUGH_MEMORY
    {16, KavErrNoResources},       // ERROR_CURRENT_DIRECTORY
    {26, KavErrNoResources},       // ERROR_NOT_DOS_DISK
    {109, KavErrNoResources},      // ERROR_BROKEN_PIPE
    {206, KavErrNoResources},      // ERROR_FILENAME_EXCED_RANGE
    {234, KavErrNoResources},      // ERROR_MORE_DATA
    {5, KavErrAccessDenied},       // ERROR_ACCESS_DENIED
    {12, KavErrAccessDenied},      // ERROR_INVALID_ACCESS
    {6, KavErrInvalidHandle},      // ERROR_INVALID_HANDLE
    {33, KavErrLockViolation},     // ERROR_LOCK_VIOLATION
    {36, KavErrSharingBuffer},     // ERROR_SHARING_BUFFER_EXCEEDED
};

}  // namespace

int32_t MapSystemError(int32_t fallback) {
    const uint32_t error = platform::LastSystemError();
    for (const SystemErrorRow &row : SystemErrorTable) {
        if (row.systemError == error) return row.code;
    }
    return fallback;
}
