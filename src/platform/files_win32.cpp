// Local files and the thread's last system error on Windows.
#if defined(_WIN32)

#include <windows.h>

#include "platform/filefault.h"
#include "platform/platform.h"
#include "platform/win32detail.h"

namespace platform {

using detail::WideName;

static_assert(FileAccessRead == GENERIC_READ && FileAccessWrite == GENERIC_WRITE, "access rights");
static_assert(FileShareRead == FILE_SHARE_READ && FileShareWrite == FILE_SHARE_WRITE, "sharing");
static_assert(FileCreateNew == CREATE_NEW && FileCreateAlways == CREATE_ALWAYS &&
                  FileOpenExisting == OPEN_EXISTING,
              "dispositions");
static_assert(FileAttributeReadOnly == FILE_ATTRIBUTE_READONLY && FileAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
                  FileAttributeSystem == FILE_ATTRIBUTE_SYSTEM && FileAttributeNormal == FILE_ATTRIBUTE_NORMAL,
              "attributes");
static_assert(FileFromStart == FILE_BEGIN && FileFromCurrent == FILE_CURRENT && FileFromEnd == FILE_END,
              "move methods");

namespace {

// NoFile is INVALID_HANDLE_VALUE, which the system takes for the current
// process in some calls: refuse it here so that it always means no file.
HANDLE OpenHandle(FileHandle file) {
    if (file == NoFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(file);
}

// A synchronous transfer at `offset`: an OVERLAPPED with the offset and no
// event, as a handle opened without FILE_FLAG_OVERLAPPED takes it.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

// A fault the test hook asks of a read or write: false when the call is to
// fail (its error set), otherwise true with count cut to a partial transfer.
bool TransferGoesAhead(FileCall call, uint32_t &count) {
    const FileFault f = detail::AskFileFault(call, count);
    if (!f.error) return true;
    if (!f.partial) {
        SetLastError(f.error);
        return false;
    }
    if (f.limit < count) count = f.limit;
    return true;
}

}  // namespace

FileHandle OpenLocalFile(const char16_t *name, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t attributes) {
    if (const FileFault f = detail::AskFileFault(FileCall::Open, 0); f.error) {
        SetLastError(f.error);
        return NoFile;
    }
    const HANDLE h = CreateFileW(WideName(name), access, share, nullptr, disposition, attributes, nullptr);
    return h == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<FileHandle>(h);
}

namespace {

// One transfer at the current position, or at `at`'s offset.
bool ReadWith(FileHandle file, void *buffer, uint32_t count, uint32_t *done, OVERLAPPED *at) {
    DWORD n = 0;
    *done = 0;
    if (!TransferGoesAhead(FileCall::Read, count)) return false;
    const HANDLE h = OpenHandle(file);
    if (!h) return false;
    // A read at an offset at or past the end finds the end, not a failure.
    if (!ReadFile(h, buffer, count, &n, at)) return at && GetLastError() == ERROR_HANDLE_EOF;
    *done = n;
    return true;
}

bool WriteWith(FileHandle file, const void *buffer, uint32_t count, uint32_t *done, OVERLAPPED *at) {
    DWORD n = 0;
    *done = 0;
    if (!TransferGoesAhead(FileCall::Write, count)) return false;
    const HANDLE h = OpenHandle(file);
    if (!h || !WriteFile(h, buffer, count, &n, at)) return false;
    *done = n;
    return true;
}

}  // namespace

bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done) {
    return ReadWith(file, buffer, count, done, nullptr);
}

bool ReadLocalFileAt(FileHandle file, void *buffer, uint32_t count, int64_t offset, uint32_t *done) {
    OVERLAPPED at = At(offset);
    return ReadWith(file, buffer, count, done, &at);
}

bool WriteLocalFile(FileHandle file, const void *buffer, uint32_t count, uint32_t *done) {
    return WriteWith(file, buffer, count, done, nullptr);
}

bool WriteLocalFileAt(FileHandle file, const void *buffer, uint32_t count, int64_t offset, uint32_t *done) {
    OVERLAPPED at = At(offset);
    return WriteWith(file, buffer, count, done, &at);
}

bool SeekLocalFile(FileHandle file, int64_t distance, int method, int64_t *position) {
    const HANDLE h = OpenHandle(file);
    if (!h) return false;
    if (const FileFault f = detail::AskFileFault(FileCall::Seek, 0); f.error) {
        SetLastError(f.error);
        return false;
    }
    LONG high = static_cast<LONG>(distance >> 32);
    // A low part of all ones is a position like any other unless the last
    // error says the move failed.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(h, static_cast<LONG>(distance & 0xFFFFFFFF), &high, static_cast<DWORD>(method));
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    if (position) *position = (static_cast<int64_t>(high) << 32) | low;
    return true;
}

bool CloseLocalFile(FileHandle file) {
    const FileFault f = detail::AskFileFault(FileCall::Close, 0);
    const HANDLE h = OpenHandle(file);
    if (!h || !CloseHandle(h)) return false;
    if (f.error) SetLastError(f.error);
    return f.error == 0;
}

bool DeleteLocalFile(const char16_t *name) { return DeleteFileW(WideName(name)) != FALSE; }

namespace {
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

// The forms that the system's own path rules resolve without a current
// directory: a drive and its root, a share, or a device or literal path
// (both begin with two separators).
bool IsWholeLocalPath(const char16_t *name) {
    if (!name || !name[0]) return false;
    if (IsSeparator(name[0]) && IsSeparator(name[1])) return true;
    const bool drive = (name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z');
    return drive && name[1] == u':' && IsSeparator(name[2]);
}

// "file:///C:/x" names C:/x: the slash before the drive ends the empty
// host, and "/C:/x" is no path the system opens.
const char16_t *PathOfFileUrl(const char16_t *path) {
    if (path && IsSeparator(path[0]) && IsWholeLocalPath(path + 1) && !IsSeparator(path[1])) return path + 1;
    return path;
}

uint32_t LocalFileAttributes(const char16_t *name) {
    const DWORD attributes = GetFileAttributesW(WideName(name));
    return attributes == INVALID_FILE_ATTRIBUTES ? NoFileAttributes : attributes;
}

uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t error) { SetLastError(error); }

namespace {

bool Identify(const char16_t *name, BY_HANDLE_FILE_INFORMATION *about) {
    const HANDLE h = CreateFileW(detail::WideName(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, about) != FALSE;
    CloseHandle(h);
    return known;
}

}  // namespace

bool SameLocalFile(const char16_t *a, const char16_t *b) {
    BY_HANDLE_FILE_INFORMATION aboutA = {}, aboutB = {};
    return a && b && Identify(a, &aboutA) && Identify(b, &aboutB) &&
           aboutA.dwVolumeSerialNumber == aboutB.dwVolumeSerialNumber &&
           aboutA.nFileIndexHigh == aboutB.nFileIndexHigh && aboutA.nFileIndexLow == aboutB.nFileIndexLow;
}

}  // namespace platform

#endif
