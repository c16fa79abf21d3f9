// Read-only views of whole files on Windows.
#if defined(_WIN32)

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/win32detail.h"

namespace platform {

// Maps a whole disk file read-only, lets ranges of it leave memory and unmaps it; apart from that,
// tells whether two names lead to one file. A successful map stores address, size and mapping
// handle in the FileView, which the other two view calls work from. A failed one leaves the view
// untouched and the caller's file handle open.
bool MapFileForReading(FileHandle file, FileView *view) {
    if (!view || file == NoFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const HANDLE h = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER size = {};
    // Pipes and devices have no size to map.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // CreateFileMappingW cannot map an empty file, so it is refused here.
    if (size.QuadPart <= 0) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const HANDLE mapping = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return false;
    const void *data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
        // Saved first because CloseHandle may change the last error.
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        SetLastError(error);
        return false;
    }
    view->data = static_cast<const uint8_t *>(data);
    view->size = static_cast<uint64_t>(size.QuadPart);
    view->mapping = reinterpret_cast<intptr_t>(mapping);
    return true;
}

void ReleaseFileViewPages(const FileView &view, uint64_t offset, uint64_t length) {
    if (!view.data || offset >= view.size) return;
    // Compared by subtraction, since offset + length could overflow for a huge length.
    if (length > view.size - offset) length = view.size - offset;
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const uint64_t page = system.dwPageSize ? system.dwPageSize : 4096;
    // Rounds inward so that bytes outside the range keep their pages: with 4096-byte pages, offset
    // 100 and length 10000 give first 4096 and end 8192, one page.
    const uint64_t first = (offset + page - 1) / page * page;
    const uint64_t end = (offset + length) / page * page;
    if (end <= first) return;
    // Unlocking pages that were never locked takes them out of the working
    // set; they stay mapped and come back from the file when touched.
    VirtualUnlock(const_cast<uint8_t *>(view.data) + first, static_cast<SIZE_T>(end - first));
}

void UnmapFileView(FileView *view) {
    if (!view || !view->data) return;
    UnmapViewOfFile(view->data);
    CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    *view = FileView{};
}

namespace {

bool Identify(const char16_t *name, BY_HANDLE_FILE_INFORMATION *about) {
    // Access 0 is enough to query the file's identity, and FILE_FLAG_BACKUP_SEMANTICS lets
    // directories be opened too.
    const HANDLE h = CreateFileW(detail::WideName(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, about) != FALSE;
    CloseHandle(h);
    return known;
}

}  // namespace

// A file index is unique only within its volume, so the serial number must match as well. A name
// that cannot be opened equals nothing, not even itself.
bool SameLocalFile(const char16_t *a, const char16_t *b) {
    BY_HANDLE_FILE_INFORMATION aboutA = {}, aboutB = {};
    return a && b && Identify(a, &aboutA) && Identify(b, &aboutB) &&
           aboutA.dwVolumeSerialNumber == aboutB.dwVolumeSerialNumber &&
           aboutA.nFileIndexHigh == aboutB.nFileIndexHigh && aboutA.nFileIndexLow == aboutB.nFileIndexLow;
}

}  // namespace platform

#endif
