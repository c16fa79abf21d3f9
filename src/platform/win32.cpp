// Windows side of the platform layer.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace platform {

Library LoadLibraryByName(const char *name) {
    // The toolkit's own libraries come from the application directory and
    // the system directories, never from the current directory.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetErrorMode(oldMode);
    return module;
}

Library FindLoadedModule(const char *name) { return GetModuleHandleA(name); }

void *FindSymbol(Library library, const char *symbol) {
    return library ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), symbol))
                   : nullptr;
}

void FreeLibraryHandle(Library library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string dir(path, n);
    const size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

void *LocalBlockAlloc(size_t size, bool zeroFill) {
    return LocalAlloc(zeroFill ? LPTR : LMEM_FIXED, size);
}

void LocalBlockFree(void *block) {
    if (block) LocalFree(block);
}

void *GlobalBlockAllocLocked(size_t size, bool zeroFill) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | (zeroFill ? GMEM_ZEROINIT : 0), size);
    if (!handle) return nullptr;
    void *block = GlobalLock(handle);
    if (!block) GlobalFree(handle);
    return block;
}

void GlobalBlockRelease(void *block) {
    if (!block) return;
    HGLOBAL handle = GlobalHandle(block);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// The system converter with no flags replaces what does not convert.
size_t NarrowToWide(const char *source, size_t count, char16_t *destination, size_t capacity) {
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    const int n = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(count),
                                      reinterpret_cast<wchar_t *>(destination),
                                      destination ? static_cast<int>(capacity) : 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity) {
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t *>(source),
                                      static_cast<int>(count), destination,
                                      destination ? static_cast<int>(capacity) : 0, nullptr, nullptr);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace platform

#endif
