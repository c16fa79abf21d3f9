// Names on POSIX are bytes: they reach the system as given. The driver is
// given them as UTF-16 with the platform layer's escapes of bytes that are
// no UTF-8, which its wide tables (the tool's and its own) hand to the
// platform layer's files unchanged: its narrow tag would be read as UTF-8,
// and a byte that is none would name another file.
#include "os/nametext.h"

#include <cstdlib>

#include "platform/platform.h"

std::u16string WideName(const std::string &name) {
    std::u16string wide(platform::NameBytesToWide(name.data(), name.size(), nullptr, 0), u'\0');
    if (wide.empty() || platform::NameBytesToWide(name.data(), name.size(), &wide[0], wide.size()) == 0) return {};
    return wide;
}

std::string NarrowName(const std::u16string &name) {
    std::string narrow(platform::WideToNameBytes(name.data(), name.size(), nullptr, 0), '\0');
    if (narrow.empty() || platform::WideToNameBytes(name.data(), name.size(), &narrow[0], narrow.size()) == 0) return {};
    return narrow;
}

FILE *OpenNamedFile(const char *name, const char *mode) { return std::fopen(name, mode); }

std::string ProgramFolderName() { return platform::ProgramDirectory(); }

void *LoadLibraryNamed(const std::string &path) { return platform::LoadLibraryByName(path.c_str()); }

std::string LibraryPathName(void *library) {
    char path[4096];
    return platform::ModuleFilePath(library, path, sizeof path) ? std::string(path) : std::string();
}

bool EnvironmentValue(const char *variable, std::string &value) {
    const char *text = std::getenv(variable);
    if (text) value = text;
    return text != nullptr;
}
