// Read-only views of whole files on POSIX.
#if !defined(_WIN32)

#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posixdetail.h"

namespace platform {

bool MapFileForReading(FileHandle file, FileView *view) {
    if (!view) return detail::FailWith(87);  // ERROR_INVALID_PARAMETER
    struct stat about = {};
    if (fstat(static_cast<int>(file), &about) != 0) return detail::FailErrno();
    // Only a regular file has a size that stays what it said.
    if (!S_ISREG(about.st_mode) || about.st_size <= 0) return detail::FailWith(1);  // ERROR_INVALID_FUNCTION
    if (static_cast<uint64_t>(about.st_size) > SIZE_MAX) return detail::FailWith(8);  // ERROR_NOT_ENOUGH_MEMORY
    const size_t size = static_cast<size_t>(about.st_size);
    void *data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(file), 0);
    if (data == MAP_FAILED) return detail::FailErrno();
    view->data = static_cast<const uint8_t *>(data);
    view->size = size;
    view->mapping = 0;
    return true;
}

void ReleaseFileViewPages(const FileView &view, uint64_t offset, uint64_t length) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    if (!view.data || offset >= view.size || page == 0) return;
    if (length > view.size - offset) length = view.size - offset;
    // The view starts on a page; whole pages inside the range only.
    const uint64_t first = (offset + page - 1) / page * page;
    const uint64_t end = (offset + length) / page * page;
    if (end <= first) return;
    // A private read-only mapping loses nothing: its pages are the file's.
    madvise(const_cast<uint8_t *>(view.data) + first, static_cast<size_t>(end - first), MADV_DONTNEED);
}

void UnmapFileView(FileView *view) {
    if (!view || !view->data) return;
    munmap(const_cast<uint8_t *>(view->data), static_cast<size_t>(view->size));
    *view = FileView{};
}

bool SameLocalFile(const char16_t *a, const char16_t *b) {
    std::string pathA, pathB;
    struct stat aboutA = {}, aboutB = {};
    return detail::LocalPath(a, pathA) && detail::LocalPath(b, pathB) && stat(pathA.c_str(), &aboutA) == 0 &&
           stat(pathB.c_str(), &aboutB) == 0 && aboutA.st_dev == aboutB.st_dev && aboutA.st_ino == aboutB.st_ino;
}

}  // namespace platform

#endif
