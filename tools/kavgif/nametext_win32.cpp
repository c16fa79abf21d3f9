// Names on Windows: the tool's UTF-8 (WTF-8) text, UTF-16 for the system
// and the driver, so that no name depends on the ANSI code page.
#include "nametext.h"

#include <cerrno>
#include <cwchar>

#include "wtf8.h"

const bool DriverNamesWide = true;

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
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
    return _wfopen(reinterpret_cast<const wchar_t *>(wideName.c_str()), reinterpret_cast<const wchar_t *>(wideMode.c_str()));
}
