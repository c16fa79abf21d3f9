// Module version information on POSIX.
#if !defined(_WIN32)

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posixdetail.h"

namespace platform {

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
        name = detail::ProgramPath();
        if (name.empty()) return false;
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

}  // namespace platform

#endif
