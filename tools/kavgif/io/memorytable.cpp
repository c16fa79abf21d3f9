/*
 * Serves two reserved names from byte vectors in memory and sends other names to the table behind.
 * Open and Create compare the name and give out a handle of slots_, on the stream route or the
 * forwarding route; later calls go by the handle's route and never look at the name again. Stream
 * handles point at vectors the table does not own and have a position each, so what one handle
 * writes another can read back. Create and Remove both empty the output, and its exists flag
 * decides whether it can be opened.
 */
#include "io/memorytable.h"

#include <cstring>
#include <new>
#include <utility>

#include "abi/errors.h"
#include "io/routetable.h"
#include "io/tablefront.h"

namespace {

// A handle on a stream, reading the bytes of `read` and writing those of
// `write` (null for standard input); handles of other names are forwarded.
struct StreamSlot : RouteSlot {
    const std::vector<uint8_t> *read = nullptr;
    std::vector<uint8_t> *write = nullptr;
    size_t position = 0;
};

enum class Stream { None, Input, Output };

// The stream a UTF-16 name names (the stream names are ASCII).
Stream FindStream(const void *name) {
    const auto *wide = static_cast<const char16_t *>(name);
    if (!wide) return Stream::None;
    for (const auto &[named, stream] : {std::pair{StandardInputName, Stream::Input},
                                        std::pair{StandardOutputName, Stream::Output}}) {
        // The loop stops at the first difference, so a shorter name is not read past its end. A
        // match needs both names to end together; a longer name that merely begins like a stream's
        // is forwarded.
        size_t k = 0;
        while (named[k] && wide[k] == static_cast<char16_t>(named[k])) ++k;
        if (!named[k] && !wide[k]) return stream;
    }
    return Stream::None;
}

StreamSlot &Of(RouteSlot &slot) { return static_cast<StreamSlot &>(slot); }

// Nothing to do here: the vectors are not the slot's, and RouteSlots::Close frees the slot itself.
int32_t StreamClose(RouteSlot &) { return 0; }

int32_t StreamRead(RouteSlot &slot, void *buffer, uint32_t count) {
    StreamSlot &s = Of(slot);
    const std::vector<uint8_t> &bytes = *s.read;
    // A seek may leave the position past the end; without the test the unsigned subtraction would
    // wrap. Such a read gives 0 bytes.
    const size_t left = s.position < bytes.size() ? bytes.size() - s.position : 0;
    const size_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, bytes.data() + s.position, n);
    s.position += n;
    return static_cast<int32_t>(n);
}

int32_t StreamWrite(RouteSlot &slot, const void *buffer, uint32_t count) {
    StreamSlot &s = Of(slot);
    if (!s.write) return KavErrAccessDenied;
    std::vector<uint8_t> &bytes = *s.write;
    // Seek and write both hold the position to 0x7FFFFFFF at most, so the subtraction cannot wrap.
    // At position 0x7FFFFFF0 a count of 15 still fits and 16 is refused.
    if (count > 0x7FFFFFFFu - s.position) return KavErrDiskFull;  // positions are 32-bit
    try {
        // Grows only when the write passes the end, so overwriting keeps the bytes that follow. A
        // gap left by a seek is filled with zeros: with 10 bytes and position 15, a write of 4
        // makes the size 19 and bytes 10 to 14 zero.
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
    else if (method == IoSeekEnd) from = static_cast<int64_t>(s.read->size());
    else if (method != IoSeekStart) return KavErrInvalidParameter;
    // Summed in 64 bits, so that the range test sees the true result and not an overflowed one.
    const int64_t to = from + distance;
    if (to < 0 || to > 0x7FFFFFFF) return KavErrSeek;
    s.position = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

constexpr SlotRoute StreamRoute = {StreamClose, StreamRead, StreamWrite, StreamSeek};

}  // namespace

IoHandle MemoryTable::StreamHandle(const std::vector<uint8_t> *read, std::vector<uint8_t> *write) {
    auto slot = RouteSlots::Make<StreamSlot>();
    if (slot) {
        slot->route = &StreamRoute;
        slot->read = read;
        slot->write = write;
    }
    // An empty slot is passed on as well, since Add turns it into KavErrNoMemory.
    return slots_.Add(std::move(slot));
}

IoHandle MemoryTable::Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    switch (FindStream(name)) {
    case Stream::Input: return input_ ? StreamHandle(input_, nullptr) : KavErrOpen;
    case Stream::Output: return output_ && output_->exists ? StreamHandle(&output_->bytes, &output_->bytes) : KavErrOpen;
    case Stream::None: break;
    }
    return slots_.Forward(behind_.open(name, format, code, base, mode), behind_);
}

IoHandle MemoryTable::Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    switch (FindStream(name)) {
    case Stream::Input: return KavErrAccessDenied;
    case Stream::Output:
        if (!output_) return KavErrAccessDenied;
        // Handles already open on the output share this vector: they see it emptied but keep their
        // positions.
        output_->bytes.clear();
        output_->exists = true;
        return StreamHandle(&output_->bytes, &output_->bytes);
    case Stream::None: break;
    }
    return slots_.Forward(behind_.create(name, format, code, base, flags), behind_);
}

int32_t MemoryTable::Remove(const void *name, int32_t arg) {
    switch (FindStream(name)) {
    case Stream::Input: return KavErrAccessDenied;
    case Stream::Output:
        if (!output_) return KavErrAccessDenied;
        output_->bytes.clear();
        output_->exists = false;
        return 0;
    case Stream::None: break;
    }
    return behind_.remove(name, arg);
}

int32_t MemoryTable::Close(IoHandle handle) { return slots_.Close(handle); }
int32_t MemoryTable::Read(IoHandle handle, void *buffer, uint32_t count) {
    return slots_.Read(handle, buffer, count);
}
int32_t MemoryTable::Write(IoHandle handle, const void *buffer, uint32_t count) {
    return slots_.Write(handle, buffer, count);
}
int32_t MemoryTable::Seek(IoHandle handle, int32_t distance, int32_t method) {
    return slots_.Seek(handle, distance, method);
}

int MemoryTable::Install(const LoadedDriver &driver, GifDocument *doc) {
    const IoFunctionTable table = stamp_.Functions(this);
    // Without a free stamp the functions are null, and the document keeps the table it has.
    if (!table.open) return KavErrNoMemory;
    return InstallTableInFront(driver, doc, table, behind_);
}

const char *DriverFileName(const char *file, bool writing) {
    if (!IsStandardStream(file)) return file;
    return writing ? StandardOutputName : StandardInputName;
}

bool GatheredStream::Append(const uint8_t *data, size_t size, std::string &reason) {
    // The driver reads the gathered output through 32-bit positions.
    if (size > 0x7FFFFFFFu - bytes.size()) {
        reason = "more than 2 GiB to gather in memory";
        return false;
    }
    try {
        bytes.insert(bytes.end(), data, data + size);
    } catch (const std::bad_alloc &) {
        reason = "out of memory";
        return false;
    }
    // Reached for a size of 0 too, so an empty output can exist and be opened.
    exists = true;
    return true;
}

void GatheredStream::Discard() {
    // Swapping with a temporary releases the storage, which clear() would keep.
    std::vector<uint8_t>().swap(bytes);
    exists = false;
}
