#include "io/memorytable.h"

#include <cstring>
#include <new>
#include <utility>

#include "abi/errors.h"
#include "abi/iotable.h"
#include "files/hostfiles.h"
#include "io/routetable.h"
#include "io/tablefront.h"

namespace {

// One stream's bytes. Output exists once the driver has created it.
struct Stream {
    const char *name;
    std::vector<uint8_t> bytes;
    bool exists = false;
    bool writable = false;
};
Stream streams[] = {{StandardInputName, {}, false, false},
                    {StandardOutputName, {}, false, true},
                    {ProbeStreamName, {}, false, false}};
Stream &input = streams[0];
Stream &output = streams[1];
Stream &probe = streams[2];

// A handle on a stream; handles of other names are forwarded.
struct StreamSlot : RouteSlot {
    Stream *stream = nullptr;
    size_t position = 0;
};
RouteSlots slots;
IoFunctionTable behind;  // the document's table before ours

// The stream a UTF-16 name names (the stream names are ASCII).
Stream *FindStream(const void *name) {
    const auto *wide = static_cast<const char16_t *>(name);
    if (!wide) return nullptr;
    for (Stream &s : streams) {
        size_t k = 0;
        while (s.name[k] && wide[k] == static_cast<char16_t>(s.name[k])) ++k;
        if (!s.name[k] && !wide[k]) return &s;
    }
    return nullptr;
}

StreamSlot &Of(RouteSlot &slot) { return static_cast<StreamSlot &>(slot); }

int32_t StreamClose(RouteSlot &) { return 0; }

int32_t StreamRead(RouteSlot &slot, void *buffer, uint32_t count) {
    StreamSlot &s = Of(slot);
    const std::vector<uint8_t> &bytes = s.stream->bytes;
    const size_t left = s.position < bytes.size() ? bytes.size() - s.position : 0;
    const size_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, bytes.data() + s.position, n);
    s.position += n;
    return static_cast<int32_t>(n);
}

int32_t StreamWrite(RouteSlot &slot, const void *buffer, uint32_t count) {
    StreamSlot &s = Of(slot);
    if (!s.stream->writable) return KavErrAccessDenied;
    std::vector<uint8_t> &bytes = s.stream->bytes;
    if (count > 0x7FFFFFFFu - s.position) return KavErrDiskFull;  // positions are 32-bit
    try {
        if (bytes.size() < s.position + count) bytes.resize(s.position + count);
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    if (count > 0) std::memcpy(bytes.data() + s.position, buffer, count);
    s.position += count;
    return static_cast<int32_t>(count);
}

int32_t StreamSeek(RouteSlot &slot, int32_t distance, int32_t method) {
    StreamSlot &s = Of(slot);
    int64_t from = 0;
    if (method == IoSeekCurrent) from = static_cast<int64_t>(s.position);
    else if (method == IoSeekEnd) from = static_cast<int64_t>(s.stream->bytes.size());
    else if (method != IoSeekStart) return KavErrInvalidParameter;
    const int64_t to = from + distance;
    if (to < 0 || to > 0x7FFFFFFF) return KavErrSeek;
    s.position = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

constexpr SlotRoute StreamRoute = {StreamClose, StreamRead, StreamWrite, StreamSeek};

IoHandle StreamHandle(Stream *stream) {
    auto slot = RouteSlots::Make<StreamSlot>();
    if (slot) {
        slot->route = &StreamRoute;
        slot->stream = stream;
    }
    return slots.Add(std::move(slot));
}

IoHandle KAV_CALL MemOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    Stream *stream = FindStream(name);
    if (!stream) return slots.Forward(behind.open(name, format, code, base, mode), behind);
    return stream->exists ? StreamHandle(stream) : KavErrOpen;
}

IoHandle KAV_CALL MemCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    Stream *stream = FindStream(name);
    if (!stream) return slots.Forward(behind.create(name, format, code, base, flags), behind);
    if (!stream->writable) return KavErrAccessDenied;
    stream->bytes.clear();
    stream->exists = true;
    return StreamHandle(stream);
}

int32_t KAV_CALL MemRemove(const void *name, int32_t arg) {
    Stream *stream = FindStream(name);
    if (!stream) return behind.remove(name, arg);
    if (!stream->writable) return KavErrAccessDenied;
    stream->bytes.clear();
    stream->exists = false;
    return 0;
}

int32_t KAV_CALL MemClose(IoHandle handle) { return slots.Close(handle); }
int32_t KAV_CALL MemRead(IoHandle handle, void *buffer, uint32_t count) { return slots.Read(handle, buffer, count); }
int32_t KAV_CALL MemWrite(IoHandle handle, const void *buffer, uint32_t count) {
    return slots.Write(handle, buffer, count);
}
int32_t KAV_CALL MemSeek(IoHandle handle, int32_t distance, int32_t method) {
    return slots.Seek(handle, distance, method);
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
        output.bytes.insert(output.bytes.end(), data, data + size);
    } catch (const std::bad_alloc &) {
        reason = "out of memory";
        return false;
    }
    output.exists = true;
    return true;
}

void DiscardStandardOutput() {
    std::vector<uint8_t>().swap(output.bytes);
    output.exists = false;
}

void SetProbeBytes(std::vector<uint8_t> bytes) {
    probe.bytes = std::move(bytes);
    probe.exists = true;
}

int InstallMemoryTable(const LoadedDriver &driver, GifDocument *doc) {
    return InstallTableInFront(driver, doc, MemoryTable, behind);
}
