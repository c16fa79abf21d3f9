// POSIX side of the platform layer.
#if !defined(_WIN32)

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/warninghook.h"

namespace platform {
namespace {

// "dir/foo.dll" names the shared object "dir/libfoo.so"; other names are
// used as given.
std::string SharedObjectName(const char *name) {
    const std::string n(name);
    const size_t len = n.size();
    if (len <= 4 || strcasecmp(n.c_str() + len - 4, ".dll") != 0) return n;
    const size_t base = n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1;
    return n.substr(0, base) + "lib" + n.substr(base, len - 4 - base) + ".so";
}

}  // namespace

Library LoadLibraryByName(const char *name) {
    return dlopen(SharedObjectName(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

Library FindLoadedModule(const char *name) {
    void *handle = dlopen(SharedObjectName(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD still takes a reference; the module stays loaded by its
    // owner, so the handle stays valid after we give ours back, as a module
    // handle found by name does on Windows.
    if (handle) dlclose(handle);
    return handle;
}

void *FindSymbol(Library library, const char *symbol) {
    return library ? dlsym(library, symbol) : nullptr;
}

void FreeLibraryHandle(Library library) {
    if (library) dlclose(library);
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string dir(path, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

void *LocalBlockAlloc(size_t size, bool zeroFill) {
    return zeroFill ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

void LocalBlockFree(void *block) { std::free(block); }

void *GlobalBlockAllocLocked(size_t size, bool zeroFill) { return LocalBlockAlloc(size, zeroFill); }

void GlobalBlockRelease(void *block) { std::free(block); }

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i] (i < n); invalid or truncated
// sequences, overlong forms and encoded surrogates give one replacement for
// their first byte.
char32_t DecodeUtf8(const unsigned char *s, size_t n, size_t &i) {
    const unsigned char b = s[i++];
    if (b < 0x80) return b;
    int extra;
    char32_t cp;
    char32_t min;
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
    else return Replacement;
    if (i + static_cast<size_t>(extra) > n) return Replacement;
    for (int k = 0; k < extra; ++k) {
        if ((s[i + static_cast<size_t>(k)] & 0xC0) != 0x80) return Replacement;
        cp = (cp << 6) | (s[i + static_cast<size_t>(k)] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Replacement;
    i += static_cast<size_t>(extra);
    return cp;
}

// Decodes one UTF-16 unit or pair at s[i]; an unpaired surrogate gives a
// replacement.
char32_t DecodeUtf16(const char16_t *s, size_t n, size_t &i) {
    const char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i] - 0xDC00);
        ++i;
        return cp;
    }
    return Replacement;
}

}  // namespace

size_t NarrowToWide(const char *source, size_t count, char16_t *destination, size_t capacity) {
    const auto *s = reinterpret_cast<const unsigned char *>(source);
    size_t out = 0;
    for (size_t i = 0; i < count;) {
        const char32_t cp = DecodeUtf8(s, count, i);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        if (destination) {
            if (out + units > capacity) break;
            if (units == 2) {
                destination[out] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                destination[out + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                destination[out] = static_cast<char16_t>(cp);
            }
        }
        out += units;
    }
    return out;
}

size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity) {
    size_t out = 0;
    for (size_t i = 0; i < count;) {
        const char32_t cp = DecodeUtf16(source, count, i);
        unsigned char bytes[4];
        size_t len;
        if (cp < 0x80) { bytes[0] = static_cast<unsigned char>(cp); len = 1; }
        else if (cp < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 4;
        }
        if (destination) {
            if (out + len > capacity) break;
            std::memcpy(destination + out, bytes, len);
        }
        out += len;
    }
    return out;
}

// Local files on POSIX.
//
// Share modes do not exist here: every open lets other opens read and write
// the file. The requested sharing is accepted and not enforced (advisory
// locks would bind no other program, and would refuse the second open of the
// same file within this process that Windows allows with matching modes).
// Hidden and system attributes have no counterpart and are ignored; the
// read-only attribute is a file without write permission bits.
namespace {

// The last error of this layer's calls, as Windows numbers it. It is set
// only when a call fails, as the system's own last error is on Windows.
thread_local uint32_t lastSystemError = 0;

struct ErrnoRow {
    int number;
    uint32_t windowsError;
};

// errno values and the Windows errors that describe the same failure.
constexpr ErrnoRow ErrnoTable[] = {
    {EPERM, 5},          // ERROR_ACCESS_DENIED
    {ENOENT, 2},         // ERROR_FILE_NOT_FOUND
    {EIO, 1117},         // ERROR_IO_DEVICE
    {ENXIO, 2},          // ERROR_FILE_NOT_FOUND
    {EBADF, 6},          // ERROR_INVALID_HANDLE
    {EAGAIN, 33},        // ERROR_LOCK_VIOLATION
    {ENOMEM, 8},         // ERROR_NOT_ENOUGH_MEMORY
    {EACCES, 5},         // ERROR_ACCESS_DENIED
    {EFAULT, 998},       // ERROR_NOACCESS
    {EBUSY, 32},         // ERROR_SHARING_VIOLATION
    {EEXIST, 80},        // ERROR_FILE_EXISTS
    {EXDEV, 17},         // ERROR_NOT_SAME_DEVICE
    {ENODEV, 15},        // ERROR_INVALID_DRIVE
    {ENOTDIR, 3},        // ERROR_PATH_NOT_FOUND
    {EISDIR, 5},         // ERROR_ACCESS_DENIED, as for a directory opened as a file
    {EINVAL, 87},        // ERROR_INVALID_PARAMETER
    {ENFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {EMFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {ETXTBSY, 32},       // ERROR_SHARING_VIOLATION
    {EFBIG, 223},        // ERROR_FILE_TOO_LARGE
    {ENOSPC, 112},       // ERROR_DISK_FULL
    {ESPIPE, 87},        // ERROR_INVALID_PARAMETER
    {EROFS, 19},         // ERROR_WRITE_PROTECT
    {EPIPE, 109},        // ERROR_BROKEN_PIPE
    {ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
    {ELOOP, 1921},       // ERROR_CANT_RESOLVE_FILENAME
    {ENOTEMPTY, 145},    // ERROR_DIR_NOT_EMPTY
    {EOVERFLOW, 223},    // ERROR_FILE_TOO_LARGE
    {EDQUOT, 112},       // ERROR_DISK_FULL: the user's share of the disk is full
};

constexpr uint32_t ErrorGenFailure = 31;       // ERROR_GEN_FAILURE
constexpr uint32_t ErrorAccessDenied = 5;
constexpr uint32_t ErrorInvalidParameter = 87;
constexpr uint32_t ErrorNegativeSeek = 131;    // ERROR_NEGATIVE_SEEK

uint32_t WindowsErrorOf(int number) {
    if (number == 0) return 0;
    for (const ErrnoRow &row : ErrnoTable) {
        if (row.number == number) return row.windowsError;
    }
    return ErrorGenFailure;
}

bool Fail(uint32_t windowsError) {
    lastSystemError = windowsError;
    return false;
}

bool FailErrno() { return Fail(WindowsErrorOf(errno)); }

// A descriptor used against its access mode gives EBADF here, where Windows
// says access denied; only a descriptor that is not open is an invalid handle.
bool FailTransfer(int fd, int refusedMode) {
    if (errno == EBADF && fd >= 0) {
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == refusedMode) return Fail(ErrorAccessDenied);
    }
    return FailErrno();
}

// The UTF-8 form of a name, as the file system stores it.
bool LocalPath(const char16_t *name, std::string &path) {
    if (!name) return Fail(ErrorInvalidParameter);
    size_t units = 0;
    while (name[units]) ++units;
    try {
        path.resize(WideToNarrow(name, units, nullptr, 0));
    } catch (...) {
        return Fail(WindowsErrorOf(ENOMEM));
    }
    WideToNarrow(name, units, &path[0], path.size());
    return true;
}

int Descriptor(FileHandle file) {
    return file >= 0 && file <= INT_MAX ? static_cast<int>(file) : -1;
}

}  // namespace

Library LoadLibraryByWideName(const char16_t *name) {
    std::string path;
    if (!LocalPath(name, path)) return nullptr;
    // A name without an extension means "name.dll", as on Windows.
    const size_t leaf = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    if (path.find('.', leaf) == std::string::npos) path += ".dll";
    return LoadLibraryByName(path.c_str());
}

FileHandle OpenLocalFile(const char16_t *name, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t attributes) {
    (void)share;  // see above: POSIX files are always shared
    std::string path;
    if (!LocalPath(name, path)) return NoFile;
    const bool read = (access & FileAccessRead) != 0;
    const bool write = (access & FileAccessWrite) != 0;
    int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
    case FileCreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileOpenExisting: break;
    default: Fail(ErrorInvalidParameter); return NoFile;
    }
    const mode_t mode = (attributes & FileAttributeReadOnly) ? 0444 : 0666;
    int fd;
    do {
        fd = open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailErrno();
        return NoFile;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        FailErrno();
        close(fd);
        return NoFile;
    }
    // A directory is no file, as on Windows.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        Fail(ErrorAccessDenied);
        return NoFile;
    }
    // Replacing a file gives it the attributes asked for.
    if (disposition == FileCreateAlways && (attributes & FileAttributeReadOnly) &&
        (st.st_mode & 0222) != 0 && fchmod(fd, st.st_mode & 07555) != 0) {
        FailErrno();
        close(fd);
        return NoFile;
    }
    return fd;
}

bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    const int fd = Descriptor(file);
    ssize_t n;
    do {
        n = read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FailTransfer(fd, O_WRONLY);
    *done = static_cast<uint32_t>(n);
    return true;
}

bool WriteLocalFile(FileHandle file, const void *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    const int fd = Descriptor(file);
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    uint32_t written = 0;
    // Once: a write of nothing still tells whether the file takes writes.
    do {
        const ssize_t n = write(fd, bytes + written, count - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Some bytes went out before the failure: a short write.
            if (written > 0) break;
            return FailTransfer(fd, O_RDONLY);
        }
        if (n == 0) break;
        written += static_cast<uint32_t>(n);
    } while (written < count);
    *done = written;
    return true;
}

bool SeekLocalFile(FileHandle file, int64_t distance, int method, int64_t *position) {
    constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method < FileFromStart || method > FileFromEnd) return Fail(ErrorInvalidParameter);
    const off_t at = lseek(Descriptor(file), static_cast<off_t>(distance), Whence[method]);
    if (at < 0) {
        // With a valid method, EINVAL means a position before the start.
        return errno == EINVAL ? Fail(ErrorNegativeSeek) : FailErrno();
    }
    if (position) *position = static_cast<int64_t>(at);
    return true;
}

bool CloseLocalFile(FileHandle file) {
    // Linux releases the descriptor even when close reports EINTR.
    if (close(Descriptor(file)) != 0 && errno != EINTR) return FailErrno();
    return true;
}

bool DeleteLocalFile(const char16_t *name) {
    std::string path;
    if (!LocalPath(name, path)) return false;
    if (unlink(path.c_str()) != 0) return FailErrno();
    return true;
}

uint32_t LocalFileAttributes(const char16_t *name) {
    std::string path;
    struct stat st;
    if (!LocalPath(name, path)) return NoFileAttributes;
    if (stat(path.c_str(), &st) != 0) {
        FailErrno();
        return NoFileAttributes;
    }
    return (st.st_mode & 0222) ? FileAttributeNormal : FileAttributeReadOnly;
}

uint32_t LastSystemError() { return lastSystemError; }

void SetLastSystemError(uint32_t error) { lastSystemError = error; }

namespace {

std::u16string WideOf(const std::string &text) {
    std::u16string wide(NarrowToWide(text.data(), text.size(), nullptr, 0), u'\0');
    NarrowToWide(text.data(), text.size(), &wide[0], wide.size());
    return wide;
}

bool RemoveTree(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (!dir) return unlink(path.c_str()) == 0;
    bool ok = true;
    while (const dirent *entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf == "." || leaf == "..") continue;
        const std::string child = path + "/" + leaf;
        struct stat st;
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ok = RemoveTree(child) && ok;
        } else {
            ok = unlink(child.c_str()) == 0 && ok;
        }
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 && ok;
}

}  // namespace

std::u16string MakeTempDirectory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavgif-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        FailErrno();
        return {};
    }
    return WideOf(pattern);
}

bool RemoveDirectoryTree(const char16_t *path) {
    std::string local;
    return LocalPath(path, local) && RemoveTree(local);
}

std::vector<std::u16string> ListDirectory(const char16_t *path) {
    std::vector<std::u16string> names;
    std::string local;
    if (!LocalPath(path, local)) return names;
    DIR *dir = opendir(local.c_str());
    if (!dir) return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf != "." && leaf != "..") names.push_back(WideOf(leaf));
    }
    closedir(dir);
    return names;
}

int RunWithoutRootRights(int (*body)(void *context), void *context) {
    if (geteuid() != 0) return body(context);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // 65534 is the customary unprivileged "nobody".
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
        const int result = body(context);
        std::fflush(nullptr);
        _exit(result >= 0 && result < 255 ? result : 254);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// Version information on ELF systems, where there are no version resources:
// the module carries a note named "KavVersion" of type 1 in a section of
// type SHT_NOTE. Its descriptor is the version block: a sequence of records,
// each a 16-bit little-endian path length, a 16-bit little-endian value
// length, the path (no NUL) and the value (texts with their NUL), in the
// paths a VERSIONINFO resource would answer. Without the note a file has no
// version information; a descriptor whose records do not tile it exactly
// cannot be read.
namespace {

constexpr char VersionNoteName[] = "KavVersion";
constexpr uint32_t VersionNoteType = 1;
// Bigger note sections are not ours; reading them would only cost memory.
constexpr uint64_t MaxNoteSection = 1u << 20;

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) close(fd);
    }
};

bool ReadAt(int fd, uint64_t offset, void *buffer, size_t size) {
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Looks for the version note among the notes of one section's contents.
bool FindNoteIn(const std::vector<unsigned char> &notes, std::vector<unsigned char> &descriptor) {
    uint64_t at = 0;
    while (notes.size() - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        const uint64_t name = at + sizeof header;
        const uint64_t desc = name + Align4(header.n_namesz);
        if (desc > notes.size() || header.n_descsz > notes.size() - desc) return false;
        if (header.n_type == VersionNoteType && header.n_namesz == sizeof VersionNoteName &&
            std::memcmp(notes.data() + name, VersionNoteName, sizeof VersionNoteName) == 0) {
            descriptor.assign(notes.begin() + static_cast<ptrdiff_t>(desc),
                              notes.begin() + static_cast<ptrdiff_t>(desc + header.n_descsz));
            return true;
        }
        at = desc + Align4(header.n_descsz);
        if (at > notes.size()) return false;
    }
    return false;
}

// The descriptor of the file's version note; false when it has none.
bool LoadVersionNote(const char *path, std::vector<unsigned char> &descriptor) {
    if (!path) return false;
    const FileCloser file{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || st.st_size <= 0) return false;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    ElfW(Ehdr) eh;
    if (!ReadAt(file.fd, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shoff > fileSize ||
        uint64_t{eh.e_shnum} * sizeof(ElfW(Shdr)) > fileSize - eh.e_shoff) {
        return false;
    }
    std::vector<unsigned char> notes;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        ElfW(Shdr) sh;
        if (!ReadAt(file.fd, eh.e_shoff + uint64_t{i} * sizeof sh, &sh, sizeof sh)) return false;
        if (sh.sh_type != SHT_NOTE || sh.sh_size > MaxNoteSection || sh.sh_offset > fileSize ||
            sh.sh_size > fileSize - sh.sh_offset) {
            continue;
        }
        notes.resize(sh.sh_size);
        if (!ReadAt(file.fd, sh.sh_offset, notes.data(), notes.size())) return false;
        if (FindNoteIn(notes, descriptor)) return true;
    }
    return false;
}

// Walks the records of a version block. With a path, stops at the record of
// that path (compared without regard to case, as the system service does)
// and returns it; without one, checks that the records tile the block.
bool WalkVersionRecords(const unsigned char *block, size_t size, const char *path,
                        const void **value, uint32_t *length) {
    const size_t pathLength = path ? std::strlen(path) : 0;
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) return false;
        const size_t keySize = block[at] | (block[at + 1] << 8);
        const size_t valueSize = block[at + 2] | (block[at + 3] << 8);
        at += 4;
        if (keySize > size - at || valueSize > size - at - keySize) return false;
        if (path && keySize == pathLength &&
            strncasecmp(reinterpret_cast<const char *>(block + at), path, keySize) == 0) {
            *value = block + at + keySize;
            *length = static_cast<uint32_t>(valueSize);
            return true;
        }
        at += keySize + valueSize;
    }
    return !path;
}

}  // namespace

bool ModuleFilePath(Library module, char *path, size_t capacity) {
    if (!module || !path || capacity == 0) return false;
    struct link_map *map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    std::string name = map->l_name;
    if (name.empty()) {
        // The program itself has no name in its link map.
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return false;
        name.assign(self, static_cast<size_t>(n));
    }
    if (name.size() >= capacity) return false;
    std::memcpy(path, name.c_str(), name.size() + 1);
    return true;
}

uint32_t VersionInfoSize(const char *path) {
    std::vector<unsigned char> descriptor;
    if (!LoadVersionNote(path, descriptor) || descriptor.size() > UINT32_MAX) return 0;
    return static_cast<uint32_t>(descriptor.size());
}

bool VersionInfoRead(const char *path, uint32_t size, void *block) {
    std::vector<unsigned char> descriptor;
    if (!block || !LoadVersionNote(path, descriptor) || descriptor.size() > size) return false;
    std::memcpy(block, descriptor.data(), descriptor.size());
    std::memset(static_cast<unsigned char *>(block) + descriptor.size(), 0, size - descriptor.size());
    return WalkVersionRecords(descriptor.data(), descriptor.size(), nullptr, nullptr, nullptr);
}

bool VersionInfoQuery(const void *block, uint32_t size, const char *valuePath, const void **value,
                      uint32_t *length) {
    if (!block || !valuePath || !value || !length) return false;
    return WalkVersionRecords(static_cast<const unsigned char *>(block), size, valuePath, value, length);
}

void ShowWarning(const char *message, const char *caption, uint32_t style) {
    if (detail::DeliverToWarningHook(message, caption, style)) return;
    // One line: the caption, then the message with its line breaks as spaces.
    flockfile(stderr);
    std::fputs(caption ? caption : "", stderr);
    std::fputs(": ", stderr);
    for (const char *p = message ? message : ""; *p; ++p) {
        putc_unlocked(*p == '\n' || *p == '\r' ? ' ' : *p, stderr);
    }
    putc_unlocked('\n', stderr);
    std::fflush(stderr);
    funlockfile(stderr);
}

void SetWarningHook(WarningHook hook, void *context) { detail::StoreWarningHook(hook, context); }

}  // namespace platform

#endif
