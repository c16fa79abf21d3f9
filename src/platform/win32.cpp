// Windows side of the platform layer.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"
#include "platform/warninghook.h"

namespace platform {

// Carries the platform layer's requests for libraries, memory blocks, text conversion, files,
// directories, version resources and warnings to the Windows API. Failures come back as null,
// false, zero, an empty value or a marker such as NoFile. A file handle starts in OpenLocalFile,
// and reading, writing, seeking and closing pass it through OpenHandle, which refuses NoFile
// before the system sees it. UTF-16 names are reinterpreted as wide strings, not converted. The
// state kept between calls is the counter behind temporary directory names and the warning hook
// slot.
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
    // The search flag is the same as for narrow names, so the current directory is not searched
    // here either.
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
    // The system returns the full buffer size when it had to cut the path, so n equal to MAX_PATH
    // counts as failure.
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string dir(path, n);
    const size_t slash = dir.find_last_of("\\/");
    // The separator stays, so a file name can be appended directly: "C:\app\tool.exe" gives
    // "C:\app\".
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

// Both flag choices give fixed memory, whose handle is the pointer itself. That is why
// LocalBlockFree can pass the pointer straight to LocalFree.
void *LocalBlockAlloc(size_t size, bool zeroFill) {
    return LocalAlloc(zeroFill ? LPTR : LMEM_FIXED, size);
}

void LocalBlockFree(void *block) {
    if (block) LocalFree(block);
}

// Moveable memory has a handle distinct from its address. The caller gets only the locked address,
// and GlobalBlockRelease finds the handle again from it, so the block must stay locked until then.
void *GlobalBlockAllocLocked(size_t size, bool zeroFill) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | (zeroFill ? GMEM_ZEROINIT : 0), size);
    if (!handle) return nullptr;
    void *block = GlobalLock(handle);
    // Without an address the caller could not release the block, so it is freed here.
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
    // The system takes int lengths, and -1 would mean a terminated string: a count of 0xFFFFFFFF
    // would turn into that, so large values are refused before the casts.
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    // A null destination passes capacity 0, which asks for the needed length and writes nothing.
    // As the count is explicit, the result has a terminator only if the counted source includes
    // one.
    const int n = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(count),
                                      reinterpret_cast<wchar_t *>(destination),
                                      destination ? static_cast<int>(capacity) : 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Follows the same length rules as NarrowToWide; here capacity and result count bytes, and one
// UTF-16 unit may need more than one.
size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity) {
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t *>(source),
                                      static_cast<int>(count), destination,
                                      destination ? static_cast<int>(capacity) : 0, nullptr, nullptr);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// OpenLocalFile and SeekLocalFile hand these values to the system without translating them, so a
// constant that differs must stop the build.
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

const wchar_t *WideName(const char16_t *name) { return reinterpret_cast<const wchar_t *>(name); }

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

// At the end of a file the read succeeds with *done at 0, so callers tell the end from a failure
// by the return value.
bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done) {
    DWORD n = 0;
    *done = 0;
    const HANDLE h = OpenHandle(file);
    // For NoFile, OpenHandle has already set the last error, so the caller finds a reason there
    // just as after a failed system call.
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
    // The distance travels as two halves that the system joins into one signed value: -1 becomes
    // high -1 and low 0xFFFFFFFF. On return, high holds the upper half of the new position.
    LONG high = static_cast<LONG>(distance >> 32);
    // A low part of all ones is a position like any other unless the last
    // error says the move failed.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(h, static_cast<LONG>(distance & 0xFFFFFFFF), &high, static_cast<DWORD>(method));
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    // low is unsigned, so it widens without spreading its top bit: high 1 and low 0x80000000 give
    // 0x180000000.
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

// The last error belongs to the calling thread and later system calls may replace it, so read it
// right after the failure.
uint32_t LastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t error) { SetLastError(error); }

namespace {

std::u16string Joined(const std::u16string &directory, const wchar_t *leaf) {
    return directory + PathSeparator + reinterpret_cast<const char16_t *>(leaf);
}

// Puts each digit in front of the earlier ones: 407 grows as "7", "07", "407". The loop tests at
// its end so that 0 gives "0" and not an empty text.
std::u16string Digits(unsigned long n) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return text;
}

// Matches exactly "." and "..", not names such as ".git". RemoveDirectoryTree relies on this:
// following those entries would lead it back into the same directory or up into the parent.
bool IsDotName(const wchar_t *name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

}  // namespace

std::u16string MakeTempDirectory() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // When the buffer is too small, n is the size needed instead of the length written, and base
    // must not be used.
    if (n == 0 || n > MAX_PATH) return {};
    std::u16string root(reinterpret_cast<const char16_t *>(base), n);
    // The separator is dropped because the name built below brings its own.
    if (!root.empty() && (root.back() == u'\\' || root.back() == u'/')) root.pop_back();
    // A fresh name: the process id and a counter, retried while taken.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The atomic increment gives threads of this process different numbers, and the process id
        // keeps running processes apart.
        const std::u16string path = root + u"\\kavgif-" + Digits(GetCurrentProcessId()) + u"-" +
                                    Digits(static_cast<unsigned long>(InterlockedIncrement(&counter)));
        // Creating the directory is also the test that the name is free; a separate check
        // beforehand would leave room for another process to take it.
        if (CreateDirectoryW(WideName(path.c_str()), nullptr)) return path;
        // Only a taken name is worth another try; other errors end the search with an empty
        // result.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// Empties the directory depth first, then removes it. A failure does not stop the work: the rest
// is still deleted and the result is false. A path that does not exist also gives false.
bool RemoveDirectoryTree(const char16_t *path) {
    const std::u16string directory(path);
    const std::u16string pattern = directory + u"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName(pattern.c_str()), &found);
    bool ok = true;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue goes to the condition, so the search still moves on to
            // the next entry.
            if (IsDotName(found.cFileName)) continue;
            const std::u16string child = Joined(directory, found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The deletion stands before "&& ok" so that it runs even after an earlier
                // failure; the other way round it would be skipped.
                ok = RemoveDirectoryTree(child.c_str()) && ok;
            } else {
                // A read-only file cannot be deleted as it stands.
                SetFileAttributesW(WideName(child.c_str()), FILE_ATTRIBUTE_NORMAL);
                ok = DeleteFileW(WideName(child.c_str())) && ok;
            }
        } while (FindNextFileW(search, &found));
        // The search holds the directory open, so it has to end before the directory itself can be
        // removed.
        FindClose(search);
    }
    return RemoveDirectoryW(WideName(path)) && ok;
}

// Returns bare names, without the path, in the order the system reports them. A directory that
// cannot be searched gives the same empty list as one with no entries.
std::vector<std::u16string> ListDirectory(const char16_t *path) {
    std::vector<std::u16string> names;
    const std::u16string pattern = std::u16string(path) + u"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(WideName(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!IsDotName(found.cFileName)) names.emplace_back(reinterpret_cast<const char16_t *>(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

namespace {

// Windows refuses to open a read-only file for writing, whoever asks; an
// emulation of it running with root rights may not.
bool ReadOnlyFilesRefuseWriters() {
    const std::u16string directory = MakeTempDirectory();
    if (directory.empty()) return false;
    const std::u16string probe = directory + u"\\probe";
    // A new file may be created read-only and still be written through the handle that created it;
    // the attribute counts for later opens.
    const HANDLE made = CreateFileW(WideName(probe.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_READONLY, nullptr);
    bool refused = false;
    if (made != INVALID_HANDLE_VALUE) {
        // This handle shares nothing. Left open, it would make the next open fail for sharing
        // reasons, and the probe would report a refusal that had nothing to do with the attribute.
        CloseHandle(made);
        const HANDLE writer =
            CreateFileW(WideName(probe.c_str()), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        refused = writer == INVALID_HANDLE_VALUE;
        if (!refused) CloseHandle(writer);
    }
    RemoveDirectoryTree(directory.c_str());
    return refused;
}

}  // namespace

// Gives up no rights itself: body runs in this process as it is, provided the probe shows that
// read-only files refuse writers. Otherwise body is not called and the result is -1.
int RunWithoutRootRights(int (*body)(void *context), void *context) {
    return ReadOnlyFilesRefuseWriters() ? body(context) : -1;
}

bool ModuleFilePath(Library module, char *path, size_t capacity) {
    // A null module must be stopped here, as the system would answer it with the path of the
    // program itself.
    if (!module || !path || capacity == 0 || capacity > 0x7FFFFFFF) return false;
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), path, static_cast<DWORD>(capacity));
    // A path cut at the end of the buffer is no path at all.
    return n > 0 && n < capacity;
}

// Gives 0 when the file has no version information; otherwise the size of the block to hand to
// VersionInfoRead.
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
    // The value found lies inside block and is not copied, so it lasts only as long as the block.
    // The outputs stay untouched when the path is not found.
    if (!VerQueryValueA(block, valuePath, &found, &n)) return false;
    *value = found;
    *length = n;
    return true;
}

void ShowWarning(const char *message, const char *caption, uint32_t style) {
    if (detail::DeliverToWarningHook(message, caption, style)) return;
    MessageBoxA(nullptr, message, caption, style);
}

// A null hook brings the message box back. A delivery already under way may still call the
// previous hook, since it runs from a copy taken under the lock.
void SetWarningHook(WarningHook hook, void *context) { detail::StoreWarningHook(hook, context); }

}  // namespace platform

#endif
