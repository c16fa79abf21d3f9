#include "errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// The C library's number for a system error (a Windows number, as the
// platform layer reports it on every system) that an open meets, whose
// words are the same on both systems; 0 for another.
int ErrnoOf(uint32_t error) {
    switch (error) {
        case 2: case 3: case 123: return ENOENT;  // file, path not found; an invalid name
        case 4: return EMFILE;                    // too many open files
        case 5: return EACCES;                    // access denied
        case 6: return EBADF;                     // invalid handle
        case 8: return ENOMEM;                    // not enough memory
        case 19: return EROFS;                    // write protected
        case 32: return EBUSY;                    // sharing violation
        case 33: return EAGAIN;                   // lock violation
        case 80: return EEXIST;                   // the file exists
        case 87: return EINVAL;                   // invalid parameter
        case 112: return ENOSPC;                  // disk full
        case 206: return ENAMETOOLONG;            // the name is too long
        case 1921: return ELOOP;                  // a name that cannot be resolved (links)
        default: return 0;
    }
}

}  // namespace

const char *DriverErrorMeaning(int code) {
    for (const ErrorText &e : ErrorTexts) {
        if (e.code == code) return e.meaning;
    }
    return "unknown error";
}

std::string SystemErrorText(uint32_t error) {
    const int number = ErrnoOf(error);
    return number != 0 ? std::strerror(number) : "system error " + std::to_string(error);
}

std::string LocalOpenReason(const char *file) {
    if (!IsLocalFileName(file)) return {};
    const std::u16string name = WideName(file);
    const uint32_t error = name.empty() ? 0 : FileTableNoteOf(name.c_str()).openFailure;
    return error != 0 ? SystemErrorText(error) : std::string();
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
