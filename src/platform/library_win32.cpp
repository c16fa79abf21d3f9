// Dynamic libraries on Windows.
#if defined(_WIN32)

#include <windows.h>

#include <string>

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

Library LoadLibraryByWideName(const char16_t *name) {
    // Only the file-open box is turned off, and the caller's mode comes back.
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t *>(name), nullptr,
                                    LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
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

}  // namespace platform

#endif
