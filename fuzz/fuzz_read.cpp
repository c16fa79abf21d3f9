// Reads a GIF from arbitrary bytes the way the host does: open, every page
// opened and read in odd chunk sizes, reset and read again, closed, freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/entrypoints.h"
#include "fileio/iotable.h"
#include "host/hosttags.h"

namespace {

// One read-only in-memory file: the fuzz input.
const uint8_t *fileData = nullptr;
int64_t fileSize = 0;
int64_t filePos = 0;
bool fileOpen = false;

IoHandle KAV_CALL MemCreate(const void *, int32_t, int32_t, const void *, int32_t) { return KavErrCreate; }
int32_t KAV_CALL MemRemove(const void *, int32_t) { return KavErrDelete; }
IoHandle KAV_CALL MemOpen(const void *, int32_t, int32_t, const void *, int32_t) {
    if (fileOpen) return KavErrOpen;
    fileOpen = true;
    filePos = 0;
    return 1;
}
int32_t KAV_CALL MemClose(IoHandle) {
    fileOpen = false;
    return 0;
}
int32_t KAV_CALL MemWrite(IoHandle, const void *, uint32_t) { return KavErrAccessDenied; }
int32_t KAV_CALL MemRead(IoHandle, void *buffer, uint32_t count) {
    const int64_t left = filePos < fileSize ? fileSize - filePos : 0;
    const int64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, fileData + filePos, static_cast<size_t>(n));
    filePos += n;
    return static_cast<int32_t>(n);
}
int32_t KAV_CALL MemSeek(IoHandle, int32_t distance, int32_t method) {
    const int64_t from = method == IoSeekStart ? 0 : method == IoSeekCurrent ? filePos : fileSize;
    const int64_t to = from + distance;
    if (to < 0 || to > INT32_MAX) return KavErrSeek;
    filePos = to;
    return static_cast<int32_t>(to);
}

void ReadAll(GifPage *page, uint32_t chunk) {
    std::vector<uint8_t> buffer(chunk);
    for (int guard = 0; guard < 100000; ++guard) {
        if (KavGifPageRead(page, buffer.data(), static_cast<int32_t>(chunk)) <= 0) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fileData = data;
    fileSize = static_cast<int64_t>(size);
    fileOpen = false;

    TagList *tags = nullptr;
    GifDocument *doc = nullptr;
    if (KavGifNew(&doc) != 0) return 0;
    tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    TagSetValues(TagListFind(tags, 4104), 0, TagTypeAscii, 9, "fuzz.gif");
    TagSetValue(TagListFind(tags, 2314), 0);  // read only, never create
    IoFunctionTable table;
    table.version = IoVersionWide;
    table.create = MemCreate;
    table.remove = MemRemove;
    table.open = MemOpen;
    table.close = MemClose;
    table.write = MemWrite;
    table.read = MemRead;
    table.seek = MemSeek;
    KavGifSetIOFns(doc, &table);

    if (KavGifDocOpen(doc) == 0) {
        const int pages = KavGifDocPageCount(doc);
        const uint32_t chunks[] = {1, 7, 254, 256, 1000};
        for (int k = 1; k <= pages + 1; ++k) {
            GifPage *page = nullptr;
            if (KavGifPageOpen(doc, &page, k, 0) != 0 || !page) continue;
            KavGifPageTags(page);
            ReadAll(page, chunks[k % 5]);
            KavGifPageReset(page);
            ReadAll(page, chunks[(k + 2) % 5]);
            // Leave every other page open for the document close to free.
            if (k % 2) KavGifPageClose(page);
        }
    }
    KavGifFree(doc);
    return 0;
}
