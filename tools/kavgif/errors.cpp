#include "errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "abi/errors.h"
#include "filetable.h"
#include "hostfiles.h"

namespace {

struct ErrorText {
    int code;
    const char *meaning;
};

constexpr ErrorText ErrorTexts[] = {
    {KavErrShortRead, "fewer bytes read than requested"},
    {KavErrNotGif, "not a GIF file, or a request the driver does not support"},
    {KavErrNoMemory, "out of memory"},
    {KavErrInvalidParameter, "invalid function or parameter (system error)"},
    {KavErrTagMissing, "a required document tag is missing"},
    {KavErrWrite, "write failed"},
    {KavErrClose, "close failed"},
    {KavErrCreate, "create failed"},
    {KavErrDiskFull, "disk full or short write"},
    {KavErrInvalidHandle, "invalid handle"},
    {KavErrAccessDenied, "access denied"},
    {KavErrNotFound, "file or path not found"},
    {KavErrOpen, "open failed"},
    {KavErrSeek, "seek failed, or the file is not where it must be"},
    {KavErrNotAvailable, "operation not available"},
    {KavErrPageEnd, "read past the end of a page's data"},
    {KavErrNoResources, "out of system resources"},
    {KavErrDelete, "delete failed"},
    {KavErrLockViolation, "lock violation"},
    {KavErrSharingBuffer, "sharing buffer exceeded"},
    {KavErrRead, "read failed, or the GIF stream ended early"},
    {KavErrHostTooOld, "the loaded host library is too old"},
};

}  // namespace

const char *DriverErrorMeaning(int code) {
    for (const ErrorText &e : ErrorTexts) {
        if (e.code == code) return e.meaning;
    }
    return "unknown error";
}

std::string LocalOpenReason(const char *file) {
    if (!IsLocalFileName(file)) return {};
    // The driver keeps the system's error to itself: ask the system again.
    FILE *f = std::fopen(file, "rb");
    if (f) {
        std::fclose(f);
        return {};
    }
    return std::strerror(errno);
}

std::string ReadChangeReason(const char *file) {
    if (!IsLocalFileName(file)) return {};
    const std::u16string name = WideName(file);
    if (name.empty() || !FileTableNoteOf(name.c_str()).changedWhileRead) return {};
    return "the file changed while it was read";
}

std::string ErrorMessage(int code, const char *file) {
    if (!file) return DriverErrorMeaning(code);
    const std::string reason = LocalOpenReason(file);
    return ErrorMessageWithReason(code, reason.empty() ? ReadChangeReason(file) : reason);
}

std::string ErrorMessageWithReason(int code, const std::string &reason) {
    std::string message = DriverErrorMeaning(code);
    if (!reason.empty()) message += " (" + reason + ")";
    return message;
}
