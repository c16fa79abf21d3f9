// Dynamic libraries on Windows.
#if defined(_WIN32)

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

std::wstring WideOf(const std::string &utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Utf8Of(const wchar_t *wide, size_t length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), &text[0], n, nullptr, nullptr);
    return text;
}

// The system's words for an error, without the line break it ends with.
std::string SystemMessage(DWORD error) {
    wchar_t *buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text = n > 0 ? Utf8Of(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "the system gave no words for it" : text;
}

// The names of the libraries the PE file imports from, read from its
// import directory; empty where the file cannot be read or parsed.
std::vector<std::string> ImportedLibraries(const std::wstring &file) {
    std::vector<std::string> names;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return names;
    LARGE_INTEGER size{};
    std::vector<unsigned char> bytes;
    // A library the tool loads is a few MB at most: a larger file is not looked into.
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart <= (64 << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
    }
    CloseHandle(h);
    const auto fits = [&bytes](size_t at, size_t n) { return at <= bytes.size() && n <= bytes.size() - at; };
    IMAGE_DOS_HEADER dos;
    if (!fits(0, sizeof dos)) return names;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !fits(nt, 4 + sizeof(IMAGE_FILE_HEADER) + 2)) return names;
    IMAGE_FILE_HEADER header;
    std::memcpy(&header, bytes.data() + nt + 4, sizeof header);
    const size_t optional = nt + 4 + sizeof header;
    WORD magic = 0;
    std::memcpy(&magic, bytes.data() + optional, sizeof magic);
    size_t directory = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) directory = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) directory = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
    else return names;
    directory += IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY);
    IMAGE_DATA_DIRECTORY imports;
    if (!fits(directory, sizeof imports)) return names;
    std::memcpy(&imports, bytes.data() + directory, sizeof imports);
    const size_t sections = optional + header.SizeOfOptionalHeader;
    const auto offsetOf = [&](DWORD rva, size_t &offset) {
        for (WORD k = 0; k < header.NumberOfSections; ++k) {
            IMAGE_SECTION_HEADER section;
            if (!fits(sections + k * sizeof section, sizeof section)) return false;
            std::memcpy(&section, bytes.data() + sections + k * sizeof section, sizeof section);
            const DWORD extent = section.Misc.VirtualSize > section.SizeOfRawData ? section.Misc.VirtualSize
                                                                                  : section.SizeOfRawData;
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < extent) {
                offset = rva - section.VirtualAddress + section.PointerToRawData;
                return offset < bytes.size();
            }
        }
        return false;
    };
    size_t at = 0;
    if (imports.VirtualAddress == 0 || !offsetOf(imports.VirtualAddress, at)) return names;
    for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        if (!fits(at, sizeof entry)) break;
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        if (entry.Name == 0) break;
        size_t name = 0;
        if (!offsetOf(entry.Name, name)) break;
        const auto *text = reinterpret_cast<const char *>(bytes.data() + name);
        names.emplace_back(text, strnlen(text, bytes.size() - name));
    }
    return names;
}

}  // namespace

std::string LibraryFileName(const std::string &name) { return name; }

std::string LibraryLoadFailure(const std::string &file) {
    const DWORD error = GetLastError();
    std::string text = SystemMessage(error) + " (system error " + std::to_string(error) + ")";
    if (error != ERROR_MOD_NOT_FOUND) return text;
    const std::wstring wide = WideOf(file);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return text + ": there is no such file";
    // The file is there: a library it needs is not where the loader looks.
    for (const std::string &needed : ImportedLibraries(wide)) {
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        HMODULE module = LoadLibraryExA(needed.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        SetErrorMode(oldMode);
        if (module) {
            FreeLibrary(module);
            continue;
        }
        return text + ": it needs " + needed + ", which is neither beside the program nor in the system's folders; "
               "put " + needed + " beside the program";
    }
    return text;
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
