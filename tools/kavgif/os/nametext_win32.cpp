// Names on Windows: the tool's UTF-8 (WTF-8) text, UTF-16 for the system
// and the driver, so that no name depends on the ANSI code page.
#include "os/nametext.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <vector>

#include "platform/platform.h"
#include "os/wtf8.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace {

const wchar_t *AsWide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

std::string Narrow(const wchar_t *text, size_t count) {
    return NarrowName(std::u16string(reinterpret_cast<const char16_t *>(text), count));
}

// The whole path of a module: the buffer grows until it holds it.
std::string ModulePath(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return Narrow(path.data(), n);
        if (path.size() >= 32768) return {};  // longer than any path Windows takes
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::u16string WideName(const std::string &name) {
    std::u16string wide;
    wtf8::ToWide(name.data(), name.size(), wide);
    return wide;
}

std::string NarrowName(const std::u16string &name) { return wtf8::FromWide(name.data(), name.size()); }

FILE *OpenNamedFile(const char *name, const char *mode) {
    const std::u16string wideName = WideName(name), wideMode = WideName(mode);
    if (wideName.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(AsWide(wideName), AsWide(wideMode));
}

std::string ProgramFolderName() {
    const std::string path = ModulePath(nullptr);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void *LoadLibraryNamed(const std::string &path) {
    const std::u16string wide = WideName(path);
    return wide.empty() ? nullptr : platform::LoadLibraryByWideName(wide.c_str());
}

std::string LibraryPathName(void *library) { return library ? ModulePath(static_cast<HMODULE>(library)) : std::string(); }

bool EnvironmentValue(const char *variable, std::string &value) {
    const wchar_t *text = _wgetenv(AsWide(WideName(variable)));
    if (text) value = Narrow(text, std::wcslen(text));
    return text != nullptr;
}
