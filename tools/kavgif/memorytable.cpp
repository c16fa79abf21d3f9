#include "memorytable.h"

#include <cstring>
#include <new>

#include "abi/errors.h"
#include "abi/iotable.h"
#include "hostfiles.h"
#include "tablefront.h"

namespace {

// One stream's bytes. Output exists once the driver has created it.
struct Stream {
    const char *name;
    std::vector<uint8_t> bytes;
    bool exists = false;
    bool writable = false;
};
// The order is fixed: the two references below bind to these entries by index.
Stream streams[] = {{StandardInputName, {}, false, false}, {StandardOutputName, {}, false, true}};
Stream &input = streams[0];
Stream &output = streams[1];

// A handle of the tool's table: on a stream, or on a file of the table
// behind it. The tool uses its documents on one thread.
struct Slot {
    bool used = false;
    Stream *stream = nullptr;  // null: forwarded
    IoHandle forwarded = 0;
    // Kept per handle, so two handles on one stream move independently over the same bytes.
    size_t position = 0;
};
std::vector<Slot> slots;
IoFunctionTable behind;  // the document's table before ours

// The stream a UTF-16 name names (the stream names are ASCII).
Stream *FindStream(const void *name) {
    const auto *wide = static_cast<const char16_t *>(name);
    if (!wide) return nullptr;
    for (Stream &s : streams) {
        size_t k = 0;
        while (s.name[k] && wide[k] == static_cast<char16_t>(s.name[k])) ++k;
        // Both names must end together, so a longer name with the same beginning does not match. A
        // shorter one stops the loop at its own terminator, so nothing is read beyond it.
        if (!s.name[k] && !wide[k]) return &s;
    }
    return nullptr;
}

// The driver calls through a C table: no exception may pass back to it.
IoHandle NewSlot(Stream *stream, IoHandle forwarded) {
    size_t k = 0;
    while (k < slots.size() && slots[k].used) ++k;
    try {
        if (k == slots.size()) slots.emplace_back();
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    slots[k] = Slot{true, stream, forwarded, 0};
    return static_cast<IoHandle>(k + 1);
}

Slot *FindSlot(IoHandle handle) {
    if (handle <= 0 || static_cast<size_t>(handle) > slots.size()) return nullptr;
    Slot &slot = slots[static_cast<size_t>(handle) - 1];
    return slot.used ? &slot : nullptr;
}

// A forwarded handle keeps the table's own result: a failure passes as it is.
IoHandle Forwarded(IoHandle inner) {
    if (inner <= 0) return inner;
    const IoHandle handle = NewSlot(nullptr, inner);
    if (handle < 0) behind.close(inner);
    return handle;
}

IoHandle KAV_CALL MemOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    Stream *stream = FindStream(name);
    if (!stream) return Forwarded(behind.open(name, format, code, base, mode));
    return stream->exists ? NewSlot(stream, 0) : KavErrOpen;
}

IoHandle KAV_CALL MemCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    Stream *stream = FindStream(name);
    if (!stream) return Forwarded(behind.create(name, format, code, base, flags));
    if (!stream->writable) return KavErrAccessDenied;
    stream->bytes.clear();
    stream->exists = true;
    return NewSlot(stream, 0);
}

int32_t KAV_CALL MemRemove(const void *name, int32_t arg) {
    Stream *stream = FindStream(name);
    if (!stream) return behind.remove(name, arg);
    if (!stream->writable) return KavErrAccessDenied;
    stream->bytes.clear();
    stream->exists = false;
    return 0;
}

int32_t KAV_CALL MemClose(IoHandle handle) {
    Slot *slot = FindSlot(handle);
    if (!slot) return KavErrInvalidHandle;
    const int32_t rc = slot->stream ? 0 : behind.close(slot->forwarded);
    slot->used = false;
    return rc;
}

int32_t KAV_CALL MemRead(IoHandle handle, void *buffer, uint32_t count) {
    Slot *slot = FindSlot(handle);
    if (!slot) return KavErrInvalidHandle;
    if (!slot->stream) return behind.read(slot->forwarded, buffer, count);
    const std::vector<uint8_t> &bytes = slot->stream->bytes;
    const size_t left = slot->position < bytes.size() ? bytes.size() - slot->position : 0;
    const size_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, bytes.data() + slot->position, n);
    slot->position += n;
    return static_cast<int32_t>(n);
}

int32_t KAV_CALL MemWrite(IoHandle handle, const void *buffer, uint32_t count) {
    Slot *slot = FindSlot(handle);
    if (!slot) return KavErrInvalidHandle;
    if (!slot->stream) return behind.write(slot->forwarded, buffer, count);
    if (!slot->stream->writable) return KavErrAccessDenied;
    std::vector<uint8_t> &bytes = slot->stream->bytes;
    if (count > 0x7FFFFFFFu - slot->position) return KavErrDiskFull;  // positions are 32-bit
    try {
        if (bytes.size() < slot->position + count) bytes.resize(slot->position + count);
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    if (count > 0) std::memcpy(bytes.data() + slot->position, buffer, count);
    slot->position += count;
    return static_cast<int32_t>(count);
}

int32_t KAV_CALL MemSeek(IoHandle handle, int32_t distance, int32_t method) {
    Slot *slot = FindSlot(handle);
    if (!slot) return KavErrInvalidHandle;
    if (!slot->stream) return behind.seek(slot->forwarded, distance, method);
    int64_t from = 0;
    if (method == IoSeekCurrent) from = static_cast<int64_t>(slot->position);
    else if (method == IoSeekEnd) from = static_cast<int64_t>(slot->stream->bytes.size());
    else if (method != IoSeekStart) return KavErrInvalidParameter;
    const int64_t to = from + distance;
    if (to < 0 || to > 0x7FFFFFFF) return KavErrSeek;
    slot->position = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

// In the order of the table's words: version, create, remove, open, close,
// write, read, seek.
const IoFunctionTable MemoryTable{IoVersionWide, MemCreate, MemRemove, MemOpen, MemClose, MemWrite, MemRead, MemSeek};

}  // namespace

const char *DriverFileName(const char *file, bool writing) {
    if (!IsStandardStream(file)) return file;
    return writing ? StandardOutputName : StandardInputName;
}

bool LoadStandardInput(std::string &reason) {
    // Standard input can be consumed only once, so its bytes are kept. After a failed read the
    // flag stays false, and the next call tries again.
    if (input.exists) return true;
    if (!ReadWholeFile("-", input.bytes, reason)) return false;
    input.exists = true;
    return true;
}

const std::vector<uint8_t> &StandardOutputBytes() { return output.bytes; }

bool AppendStandardOutput(const uint8_t *data, size_t size, std::string &reason) {
    // The driver reads the gathered output through 32-bit positions.
    if (size > 0x7FFFFFFFu - output.bytes.size()) {
        reason = "more than 2 GiB to gather in memory";
        return false;
    }
    try {
        // `data` must not point into the gathered bytes themselves, as the insertion may move
        // them.
        output.bytes.insert(output.bytes.end(), data, data + size);
    } catch (const std::bad_alloc &) {
        reason = "out of memory";
        return false;
    }
    output.exists = true;
    return true;
}

void DiscardStandardOutput() {
    // The swap frees the memory, which clear() would keep as capacity. A reference from
    // StandardOutputBytes stays valid but now shows an empty vector.
    std::vector<uint8_t>().swap(output.bytes);
    output.exists = false;
}

// There is a single `behind`, shared by all documents that get this table.
int InstallMemoryTable(const LoadedDriver &driver, GifDocument *doc) {
    return InstallTableInFront(driver, doc, MemoryTable, behind);
}
