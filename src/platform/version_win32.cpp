// Module version information on Windows: the VERSIONINFO resource.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace platform {

bool ModuleFilePath(Library module, char *path, size_t capacity) {
    if (!module || !path || capacity == 0 || capacity > 0x7FFFFFFF) return false;
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), path, static_cast<DWORD>(capacity));
    // A path cut at the end of the buffer is no path at all.
    return n > 0 && n < capacity;
}

uint32_t VersionInfoSize(const char *path) {
    DWORD unused = 0;
    return GetFileVersionInfoSizeA(path, &unused);
}

bool VersionInfoRead(const char *path, uint32_t size, void *block) {
    return GetFileVersionInfoA(path, 0, size, block) != FALSE;
}

// The resource carries its own lengths, which the system service keeps to.
bool VersionInfoQuery(const void *block, uint32_t, const char *valuePath, const void **value,
                      uint32_t *length) {
    void *found = nullptr;
    UINT n = 0;
    if (!VerQueryValueA(block, valuePath, &found, &n)) return false;
    *value = found;
    *length = n;
    return true;
}

}  // namespace platform

#endif
