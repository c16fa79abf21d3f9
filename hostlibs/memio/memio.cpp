// Stand-in memory I/O library: named byte arrays in process memory, with
// the life of a file (create or open, read, write, seek, close, remove).
// One lock guards everything, so documents on several threads may use it.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "memio/vedorod_ext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Positions are 32-bit signed numbers; nothing grows past the largest.
constexpr int64_t MaxPosition = INT32_MAX;

struct OpenObject {
    std::shared_ptr<Bytes> bytes;  // shared with the name, until the name is removed
    int64_t position = 0;
    bool canRead = true;
    bool canWrite = true;
};

std::mutex lock;
std::map<std::u16string, std::shared_ptr<Bytes>> objects;
std::map<IoHandle, OpenObject> handles;
IoHandle lastHandle = 0;

const char16_t *Wide(const void *name) { return static_cast<const char16_t *>(name); }

// The next free handle, counting up from 1 and starting again after the
// largest; 0 when every handle is taken. Called with the lock held.
IoHandle FreeHandle() {
    if (handles.size() >= static_cast<size_t>(INT32_MAX)) return 0;
    do {
        lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    } while (handles.count(lastHandle));
    return lastHandle;
}

IoHandle OpenHandle(std::shared_ptr<Bytes> bytes, bool canRead, bool canWrite, IoHandle failure) {
    const IoHandle handle = FreeHandle();
    if (handle == 0) return KavErrNoResources;
    try {
        handles[handle] = OpenObject{std::move(bytes), 0, canRead, canWrite};
    } catch (const std::bad_alloc &) {
        return failure;
    }
    return handle;
}

OpenObject *Find(IoHandle handle) {
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : &it->second;
}

IoHandle KAV_CALL MemCreate(const void *name, int32_t, int32_t, const void *, int32_t createFlags) {
    if (!name) return KavErrCreate;
    std::lock_guard<std::mutex> hold(lock);
    try {
        auto it = objects.find(Wide(name));
        if (it == objects.end()) {
            it = objects.emplace(Wide(name), std::make_shared<Bytes>()).first;
        } else if (createFlags & IoCreateOnlyNew) {
            return KavErrCreate;
        } else {
            // Replaced in place, as a file is: handles open on it see it empty.
            it->second->clear();
        }
        const IoHandle handle = OpenHandle(it->second, true, !(createFlags & IoCreateReadOnly), KavErrCreate);
        if (handle < 0 && it->second.use_count() == 1) objects.erase(it);
        return handle;
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
}

IoHandle KAV_CALL MemOpen(const void *name, int32_t, int32_t, const void *, int32_t openMode) {
    if (!name) return KavErrOpen;
    std::lock_guard<std::mutex> hold(lock);
    try {
        auto it = objects.find(Wide(name));
        if (it == objects.end()) return KavErrNotFound;
        const int32_t access = openMode & 3;  // 0 read, 1 write, 2 and 3 both
        return OpenHandle(it->second, access != 1, access != 0, KavErrOpen);
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
}

int32_t KAV_CALL MemRemove(const void *name, int32_t) {
    if (!name) return KavErrDelete;
    std::lock_guard<std::mutex> hold(lock);
    try {
        return objects.erase(Wide(name)) ? 0 : KavErrNotFound;
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
}

int32_t KAV_CALL MemClose(IoHandle handle) {
    if (handle == 0) return 0;
    std::lock_guard<std::mutex> hold(lock);
    return handles.erase(handle) ? 0 : KavErrInvalidHandle;
}

int32_t KAV_CALL MemRead(IoHandle handle, void *buffer, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock);
    OpenObject *open = Find(handle);
    if (!open) return KavErrInvalidHandle;
    if (!open->canRead) return KavErrAccessDenied;
    const int64_t size = static_cast<int64_t>(open->bytes->size());
    const int64_t left = open->position < size ? size - open->position : 0;
    const int64_t n = left < static_cast<int64_t>(count) ? left : static_cast<int64_t>(count);
    if (n == 0) return 0;
    if (!buffer) return KavErrInvalidParameter;
    std::memcpy(buffer, open->bytes->data() + open->position, static_cast<size_t>(n));
    open->position += n;
    return static_cast<int32_t>(n);
}

int32_t KAV_CALL MemWrite(IoHandle handle, const void *buffer, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock);
    OpenObject *open = Find(handle);
    if (!open) return KavErrInvalidHandle;
    if (!open->canWrite) return KavErrAccessDenied;
    if (count == 0) return 0;
    if (!buffer) return KavErrInvalidParameter;
    const int64_t end = open->position + static_cast<int64_t>(count);
    if (end > MaxPosition) return KavErrDiskFull;
    Bytes &bytes = *open->bytes;
    try {
        // A write past the end fills the gap with zeros, as a file does.
        if (static_cast<size_t>(end) > bytes.size()) bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    std::memcpy(bytes.data() + open->position, buffer, count);
    open->position = end;
    return 0;
}

int32_t KAV_CALL MemSeek(IoHandle handle, int32_t distance, int32_t method) {
    std::lock_guard<std::mutex> hold(lock);
    OpenObject *open = Find(handle);
    if (!open) return KavErrInvalidHandle;
    int64_t from = 0;
    switch (method) {
    case IoSeekStart: from = 0; break;
    case IoSeekCurrent: from = open->position; break;
    case IoSeekEnd: from = static_cast<int64_t>(open->bytes->size()); break;
    default: return KavErrInvalidParameter;
    }
    const int64_t position = from + distance;
    if (position < 0 || position > MaxPosition) return KavErrSeek;
    open->position = position;
    return static_cast<int32_t>(position);
}

constexpr IoFunctionTable memTable{IoVersionWide, MemCreate, MemRemove, MemOpen, MemClose,
                                   MemWrite,      MemRead,   MemSeek};

}  // namespace

extern "C" {

KAV_EXPORT const IoFunctionTable *KAV_CALL RIOGetIOFuncsW() { return &memTable; }

KAV_EXPORT int32_t KAV_CALL VedorodPut(const char16_t *name, const void *bytes, uint32_t count) {
    if (!name || (!bytes && count)) return KavErrInvalidParameter;
    const auto *first = static_cast<const uint8_t *>(bytes);
    try {
        // Made before the lock is taken, and swapped in whole.
        auto made = std::make_shared<Bytes>(first, first + count);
        std::lock_guard<std::mutex> hold(lock);
        auto it = objects.find(name);
        if (it == objects.end()) {
            objects.emplace(name, std::move(made));
        } else {
            // Handles open on the object see the new bytes, as they would
            // see a file rewritten under them.
            it->second->swap(*made);
        }
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    return 0;
}

KAV_EXPORT int32_t KAV_CALL VedorodGet(const char16_t *name, void *buffer, uint32_t capacity) {
    if (!name) return KavErrInvalidParameter;
    std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<Bytes> bytes;
    try {
        auto it = objects.find(name);
        if (it == objects.end()) return KavErrNotFound;
        bytes = it->second;
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    const size_t n = bytes->size() < capacity ? bytes->size() : capacity;
    if (n && buffer) std::memcpy(buffer, bytes->data(), n);
    return static_cast<int32_t>(bytes->size());
}

KAV_EXPORT void KAV_CALL VedorodClear() {
    std::lock_guard<std::mutex> hold(lock);
    objects.clear();
}

KAV_EXPORT int32_t KAV_CALL VedorodOpenCount() {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int32_t>(handles.size());
}
}
