// Local files and the thread's last system error on Windows.
#if defined(_WIN32)

#include <windows.h>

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

}  // namespace

FileHandle OpenLocalFile(const char16_t *name, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t attributes) {
    const HANDLE h = CreateFileW(WideName(name), access, share, nullptr, disposition, attributes, nullptr);
    return h == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<FileHandle>(h);
}

bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done) {
    DWORD n = 0;
    *done = 0;
    const HANDLE h = OpenHandle(file);
    if (!h || !ReadFile(h, buffer, count, &n, nullptr)) return false;
    *done = n;
    return true;
}

bool WriteLocalFile(FileHandle file, const void *buffer, uint32_t count, uint32_t *done) {
    DWORD n = 0;
    *done = 0;
    const HANDLE h = OpenHandle(file);
    if (!h || !WriteFile(h, buffer, count, &n, nullptr)) return false;
    *done = n;
    return true;
}

bool SeekLocalFile(FileHandle file, int64_t distance, int method, int64_t *position) {
    const HANDLE h = OpenHandle(file);
    if (!h) return false;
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
    const HANDLE h = OpenHandle(file);
    return h && CloseHandle(h);
}

bool DeleteLocalFile(const char16_t *name) { return DeleteFileW(WideName(name)) != FALSE; }

uint32_t LocalFileAttributes(const char16_t *name) {
    const DWORD attributes = GetFileAttributesW(WideName(name));
    return attributes == INVALID_FILE_ATTRIBUTES ? NoFileAttributes : attributes;
}

uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t error) { SetLastError(error); }

}  // namespace platform

#endif
