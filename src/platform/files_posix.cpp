// Local files and the thread's last system error on POSIX.
#if !defined(_WIN32)

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/filefault.h"
#include "platform/narrowtext.h"
#include "platform/platform.h"
#include "platform/posixdetail.h"

namespace platform {

// Local files on POSIX.
//
// Share modes do not exist here: every open lets other opens read and write
// the file. The requested sharing is accepted and not enforced (advisory
// locks would bind no other program, and would refuse the second open of the
// same file within this process that Windows allows with matching modes).
// Hidden and system attributes have no counterpart and are ignored; the
// read-only attribute is a file without write permission bits.
namespace {

// The last error of this layer's calls, as Windows numbers it. It is set
// only when a call fails, as the system's own last error is on Windows.
thread_local uint32_t lastSystemError = 0;

struct ErrnoRow {
    int number;
    uint32_t windowsError;
};

// errno values and the Windows errors that describe the same failure.
constexpr ErrnoRow ErrnoTable[] = {
    {EPERM, 5},          // ERROR_ACCESS_DENIED
    {ENOENT, 2},         // ERROR_FILE_NOT_FOUND
    {EIO, 1117},         // ERROR_IO_DEVICE
    {ENXIO, 2},          // ERROR_FILE_NOT_FOUND
    {EBADF, 6},          // ERROR_INVALID_HANDLE
    {EAGAIN, 33},        // ERROR_LOCK_VIOLATION
    {ENOMEM, 8},         // ERROR_NOT_ENOUGH_MEMORY
    {EACCES, 5},         // ERROR_ACCESS_DENIED
    {EFAULT, 998},       // ERROR_NOACCESS
    {EBUSY, 32},         // ERROR_SHARING_VIOLATION
    {EEXIST, 80},        // ERROR_FILE_EXISTS
    {EXDEV, 17},         // ERROR_NOT_SAME_DEVICE
    {ENODEV, 15},        // ERROR_INVALID_DRIVE
    {ENOTDIR, 3},        // ERROR_PATH_NOT_FOUND
    {EISDIR, 5},         // ERROR_ACCESS_DENIED, as for a directory opened as a file
    {EINVAL, 87},        // ERROR_INVALID_PARAMETER
    {ENFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {EMFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {ETXTBSY, 32},       // ERROR_SHARING_VIOLATION
    {EFBIG, 223},        // ERROR_FILE_TOO_LARGE
    {ENOSPC, ErrorDiskFull},
    {ESPIPE, 87},        // ERROR_INVALID_PARAMETER
    {EROFS, 19},         // ERROR_WRITE_PROTECT
    {EPIPE, 109},        // ERROR_BROKEN_PIPE
    {ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
    {ELOOP, 1921},       // ERROR_CANT_RESOLVE_FILENAME
    {ENOTEMPTY, 145},    // ERROR_DIR_NOT_EMPTY
    {EOVERFLOW, 223},    // ERROR_FILE_TOO_LARGE
    {EDQUOT, ErrorDiskFull},  // the user's share of the disk is full
};

constexpr uint32_t ErrorGenFailure = 31;       // ERROR_GEN_FAILURE
constexpr uint32_t ErrorAccessDenied = 5;
constexpr uint32_t ErrorInvalidParameter = 87;
constexpr uint32_t ErrorNegativeSeek = 131;    // ERROR_NEGATIVE_SEEK

uint32_t WindowsErrorOf(int number) {
    if (number == 0) return 0;
    for (const ErrnoRow &row : ErrnoTable) {
        if (row.number == number) return row.windowsError;
    }
    return ErrorGenFailure;
}


// A descriptor used against its access mode gives EBADF here, where Windows
// says access denied; only a descriptor that is not open is an invalid handle.
bool FailTransfer(int fd, int refusedMode) {
    if (errno == EBADF && fd >= 0) {
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == refusedMode) return detail::FailWith(ErrorAccessDenied);
    }
    return detail::FailErrno();
}

int Descriptor(FileHandle file) {
    return file >= 0 && file <= INT_MAX ? static_cast<int>(file) : -1;
}

}  // namespace

namespace detail {

bool FailWith(uint32_t windowsError) {
    lastSystemError = windowsError;
    return false;
}

bool FailErrno() { return FailWith(WindowsErrorOf(errno)); }

bool LocalPath(const char16_t *name, std::string &path) {
    if (!name) return FailWith(ErrorInvalidParameter);
    try {
        path = NarrowText(name, WideToNameBytes);
    } catch (...) {
        return FailWith(WindowsErrorOf(ENOMEM));
    }
    return true;
}

}  // namespace detail

using detail::FailErrno;
using detail::FailWith;
using detail::LocalPath;

namespace {

// A fault the test hook asks of a read or write: false when the call is to
// fail (its error set), otherwise true with count cut to a partial transfer.
bool TransferGoesAhead(FileCall call, uint32_t &count) {
    const FileFault f = detail::AskFileFault(call, count);
    if (!f.error) return true;
    if (!f.partial) return FailWith(f.error);
    if (f.limit < count) count = f.limit;
    return true;
}

}  // namespace

FileHandle OpenLocalFile(const char16_t *name, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t attributes) {
    (void)share;  // see above: POSIX files are always shared
    if (const FileFault f = detail::AskFileFault(FileCall::Open, 0); f.error) {
        FailWith(f.error);
        return NoFile;
    }
    std::string path;
    if (!LocalPath(name, path)) return NoFile;
    const bool read = (access & FileAccessRead) != 0;
    const bool write = (access & FileAccessWrite) != 0;
    int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
    case FileCreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileOpenExisting: break;
    default: FailWith(ErrorInvalidParameter); return NoFile;
    }
    const mode_t mode = (attributes & FileAttributeReadOnly) ? 0444 : 0666;
    int fd;
    do {
        fd = open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailErrno();
        return NoFile;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        FailErrno();
        close(fd);
        return NoFile;
    }
    // A directory is no file, as on Windows.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        FailWith(ErrorAccessDenied);
        return NoFile;
    }
    // Replacing a file gives it the attributes asked for.
    if (disposition == FileCreateAlways && (attributes & FileAttributeReadOnly) &&
        (st.st_mode & 0222) != 0 && fchmod(fd, st.st_mode & 07555) != 0) {
        FailErrno();
        close(fd);
        return NoFile;
    }
    return fd;
}

namespace {

// One read with `take` (read, or pread at an offset).
template <typename Take>
bool ReadOnce(FileHandle file, void *buffer, uint32_t count, uint32_t *done, Take take) {
    *done = 0;
    if (!TransferGoesAhead(FileCall::Read, count)) return false;
    const int fd = Descriptor(file);
    ssize_t n;
    do {
        n = take(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FailTransfer(fd, O_WRONLY);
    *done = static_cast<uint32_t>(n);
    return true;
}

// The bytes written with `put` (write, or pwrite at an offset), given the
// bytes that went so far.
template <typename Put>
bool WriteAll(FileHandle file, const void *buffer, uint32_t count, uint32_t *done, Put put) {
    *done = 0;
    if (!TransferGoesAhead(FileCall::Write, count)) return false;
    const int fd = Descriptor(file);
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    uint32_t written = 0;
    // Once: a write of nothing still tells whether the file takes writes.
    do {
        const ssize_t n = put(fd, bytes + written, count - written, written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Some bytes went out before the failure: a short write.
            if (written > 0) break;
            return FailTransfer(fd, O_RDONLY);
        }
        if (n == 0) break;
        written += static_cast<uint32_t>(n);
    } while (written < count);
    *done = written;
    return true;
}

}  // namespace

bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done) {
    return ReadOnce(file, buffer, count, done, [](int fd, void *to, uint32_t n) { return read(fd, to, n); });
}

bool ReadLocalFileAt(FileHandle file, void *buffer, uint32_t count, int64_t offset, uint32_t *done) {
    return ReadOnce(file, buffer, count, done,
                    [offset](int fd, void *to, uint32_t n) { return pread(fd, to, n, static_cast<off_t>(offset)); });
}

bool WriteLocalFile(FileHandle file, const void *buffer, uint32_t count, uint32_t *done) {
    return WriteAll(file, buffer, count, done,
                    [](int fd, const unsigned char *from, uint32_t n, uint32_t) { return write(fd, from, n); });
}

bool WriteLocalFileAt(FileHandle file, const void *buffer, uint32_t count, int64_t offset, uint32_t *done) {
    return WriteAll(file, buffer, count, done, [offset](int fd, const unsigned char *from, uint32_t n, uint32_t went) {
        return pwrite(fd, from, n, static_cast<off_t>(offset + went));
    });
}

bool SeekLocalFile(FileHandle file, int64_t distance, int method, int64_t *position) {
    constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method < FileFromStart || method > FileFromEnd) return FailWith(ErrorInvalidParameter);
    if (const FileFault f = detail::AskFileFault(FileCall::Seek, 0); f.error) return FailWith(f.error);
    const off_t at = lseek(Descriptor(file), static_cast<off_t>(distance), Whence[method]);
    if (at < 0) {
        // With a valid method, EINVAL means a position before the start.
        return errno == EINVAL ? FailWith(ErrorNegativeSeek) : FailErrno();
    }
    if (position) *position = static_cast<int64_t>(at);
    return true;
}

bool CloseLocalFile(FileHandle file) {
    const FileFault f = detail::AskFileFault(FileCall::Close, 0);
    // Linux releases the descriptor even when close reports EINTR.
    if (close(Descriptor(file)) != 0 && errno != EINTR) return FailErrno();
    return f.error ? FailWith(f.error) : true;
}

bool DeleteLocalFile(const char16_t *name) {
    std::string path;
    if (!LocalPath(name, path)) return false;
    if (unlink(path.c_str()) != 0) return FailErrno();
    return true;
}

// A backslash is a plain character of a POSIX name, and "c:/x" a name in
// the directory "c:", so both are relative.
bool IsWholeLocalPath(const char16_t *name) { return name && name[0] == u'/'; }

const char16_t *PathOfFileUrl(const char16_t *path) { return path; }

uint32_t LocalFileAttributes(const char16_t *name) {
    std::string path;
    struct stat st;
    if (!LocalPath(name, path)) return NoFileAttributes;
    if (stat(path.c_str(), &st) != 0) {
        FailErrno();
        return NoFileAttributes;
    }
    return (st.st_mode & 0222) ? FileAttributeNormal : FileAttributeReadOnly;
}

uint32_t LastSystemError() { return lastSystemError; }

void SetLastSystemError(uint32_t error) { lastSystemError = error; }

bool SameLocalFile(const char16_t *a, const char16_t *b) {
    std::string pathA, pathB;
    struct stat aboutA = {}, aboutB = {};
    return detail::LocalPath(a, pathA) && detail::LocalPath(b, pathB) && stat(pathA.c_str(), &aboutA) == 0 &&
           stat(pathB.c_str(), &aboutB) == 0 && aboutA.st_dev == aboutB.st_dev && aboutA.st_ino == aboutB.st_ino;
}

}  // namespace platform

#endif
