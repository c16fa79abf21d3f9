/*
 * Passes a document's I/O calls on to the table behind it and copies the leading bytes that reads
 * of one file bring. Install clears this state and puts the table in front; the first create or
 * open that succeeds then picks the watched handle, and calls on that handle keep position_ in
 * step with it. What the table behind answers is returned unchanged.
 */
#include "io/headtable.h"

#include "abi/errors.h"
#include "io/tablefront.h"

void HeadTable::Watch(IoHandle handle) {
    // A failed open does not use up the one choice, so a later successful one can still be
    // watched.
    if (handle <= 0 || watchedOnce_) return;
    watchedOnce_ = true;
    watched_ = handle;
    position_ = 0;
}

IoHandle HeadTable::Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    const IoHandle handle = behind_.create(name, format, code, base, flags);
    Watch(handle);
    return handle;
}

IoHandle HeadTable::Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    const IoHandle handle = behind_.open(name, format, code, base, mode);
    Watch(handle);
    return handle;
}

int32_t HeadTable::Remove(const void *name, int32_t arg) { return behind_.remove(name, arg); }

int32_t HeadTable::Close(IoHandle handle) {
    // watchedOnce_ stays set, so a later file given the same handle number is not taken for the
    // first.
    if (handle == watched_) watched_ = 0;
    return behind_.close(handle);
}

int32_t HeadTable::Read(IoHandle handle, void *buffer, uint32_t count) {
    const int32_t got = behind_.read(handle, buffer, count);
    if (handle != watched_ || position_ < 0) return got;
    if (got < 0) {
        position_ = -1;
        return got;
    }
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    // Only bytes that follow what is kept: the head has no holes.
    for (int64_t k = 0; k < got && position_ + k < static_cast<int64_t>(KeptHeadSize); ++k) {
        const auto at = static_cast<size_t>(position_ + k);
        // With 10 bytes kept, a read of 8 from position 6 passes over bytes 6 to 9 and appends 10
        // to 13; a read from position 12 stops here at once.
        if (at > head_.length) break;
        if (at == head_.length) head_.bytes[head_.length++] = bytes[k];
    }
    position_ += got;
    return got;
}

int32_t HeadTable::Write(IoHandle handle, const void *buffer, uint32_t count) {
    const int32_t put = behind_.write(handle, buffer, count);
    // What a write changes of the head is not what the file was read as.
    if (handle == watched_) position_ = -1;
    return put;
}

int32_t HeadTable::Seek(IoHandle handle, int32_t distance, int32_t method) {
    const int32_t to = behind_.seek(handle, distance, method);
    if (handle == watched_) position_ = to;
    return to;
}

int HeadTable::Install(const LoadedDriver &driver, GifDocument *doc) {
    head_ = FileHead();
    watched_ = 0;
    watchedOnce_ = false;
    position_ = 0;
    const IoFunctionTable table = stamp_.Functions(this);
    if (!table.open) return KavErrNoMemory;
    return InstallTableInFront(driver, doc, table, behind_);
}
