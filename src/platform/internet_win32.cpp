// Windows side of the internet service: WININET itself.
#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/internet.h"

namespace platform {
namespace {

// Never the current directory or the document's: a wininet.dll planted
// beside a document must not be picked up.
constexpr wchar_t SystemInternetLibrary[] = L"wininet.dll";

std::atomic<const char *> testLibrary{nullptr};

}  // namespace

Library LoadInternetLibrary() {
    const char *replaced = testLibrary.load();
    const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE module = replaced ? LoadLibraryExA(replaced, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)
                              : LoadLibraryExW(SystemInternetLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetErrorMode(oldMode);
    return module;
}

void *FindInternetFunction(Library library, const char *name) {
    return library ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

void FreeInternetLibrary(Library library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

// The system's copy of the environment, which SetEnvironmentVariable
// changes; the C runtime's getenv keeps its own from the start.
bool detail::EnvironmentText(const char *name, std::string &value) {
    try {
        value.assign(32, '\0');
        for (;;) {
            SetLastError(0);
            const DWORD units = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
            if (units == 0) {
                value.clear();
                return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
            }
            if (units < value.size()) {
                value.resize(units);
                return true;
            }
            value.assign(units, '\0');
        }
    } catch (...) {
        return false;
    }
}

void InternetUseLibraryForTesting(const char *name) { testLibrary.store(name && *name ? name : nullptr); }

}  // namespace platform

#endif
