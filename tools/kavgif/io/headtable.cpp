#include "io/headtable.h"

#include "abi/iotable.h"
#include "io/tablefront.h"

namespace {

IoFunctionTable behind;  // the document's table before ours
FileHead head;
// The one handle whose reads are kept, and where its next read lands (-1:
// unknown, after a seek that failed).
IoHandle watched = 0;
bool watchedOnce = false;
int64_t position = 0;

void Watch(IoHandle handle) {
    if (handle <= 0 || watchedOnce) return;
    watchedOnce = true;
    watched = handle;
    position = 0;
}

IoHandle KAV_CALL HeadCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    const IoHandle handle = behind.create(name, format, code, base, flags);
    Watch(handle);
    return handle;
}

IoHandle KAV_CALL HeadOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    const IoHandle handle = behind.open(name, format, code, base, mode);
    Watch(handle);
    return handle;
}

int32_t KAV_CALL HeadRemove(const void *name, int32_t arg) { return behind.remove(name, arg); }

int32_t KAV_CALL HeadClose(IoHandle handle) {
    if (handle == watched) watched = 0;
    return behind.close(handle);
}

int32_t KAV_CALL HeadRead(IoHandle handle, void *buffer, uint32_t count) {
    const int32_t got = behind.read(handle, buffer, count);
    if (handle != watched || position < 0) return got;
    if (got < 0) {
        position = -1;
        return got;
    }
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    // Only bytes that follow what is kept: the head has no holes.
    for (int64_t k = 0; k < got && position + k < static_cast<int64_t>(GifHeaderSize); ++k) {
        const auto at = static_cast<size_t>(position + k);
        if (at > head.length) break;
        if (at == head.length) head.bytes[head.length++] = bytes[k];
    }
    position += got;
    return got;
}

int32_t KAV_CALL HeadWrite(IoHandle handle, const void *buffer, uint32_t count) {
    const int32_t put = behind.write(handle, buffer, count);
    // What a write changes of the head is not what the file was read as.
    if (handle == watched) position = -1;
    return put;
}

int32_t KAV_CALL HeadSeek(IoHandle handle, int32_t distance, int32_t method) {
    const int32_t to = behind.seek(handle, distance, method);
    if (handle == watched) position = to;
    return to;
}

// In the order of the table's words: version, create, remove, open, close,
// write, read, seek.
const IoFunctionTable HeadTable{IoVersionWide, HeadCreate, HeadRemove, HeadOpen, HeadClose, HeadWrite, HeadRead, HeadSeek};

}  // namespace

int InstallHeadTable(const LoadedDriver &driver, GifDocument *doc) {
    head = FileHead();
    watched = 0;
    watchedOnce = false;
    position = 0;
    return InstallTableInFront(driver, doc, HeadTable, behind);
}

const FileHead &KeptFileHead() { return head; }
