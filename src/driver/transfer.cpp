#include "driver/transfer.h"

namespace {

// The belief after a transfer of n bytes at filePos. Offsets are 32-bit and
// a wrap past 2^31 only happens with a table that reports absurd positions;
// unsigned arithmetic keeps even that well defined.
int32_t Advanced(int32_t filePos, uint32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(filePos) + n);
}

}  // namespace

bool GifSeekTo(GifDocument *doc, int32_t offset) {
    if (doc->filePos == offset) return true;
    doc->filePos = IoSeek(doc->io, doc->fileHandle, offset, IoSeekStart);
    return doc->filePos == offset;
}

bool GifSeekOrLose(GifDocument *doc, int32_t offset) {
    if (GifSeekTo(doc, offset)) return true;
    doc->filePos = -1;
    return false;
}

int32_t GifReadDirect(GifDocument *doc, void *destination, uint32_t n) {
    const int32_t got = IoRead(doc->io, doc->fileHandle, destination, n);
    doc->filePos = got < 0 ? -1 : Advanced(doc->filePos, n);
    return got;
}

int32_t GifReadExact(GifDocument *doc, void *destination, uint32_t n) {
    const int32_t got = GifReadDirect(doc, destination, n);
    if (got < 0) return got;
    return static_cast<uint32_t>(got) < n ? KavErrShortRead : 0;
}

int32_t GifWriteBytes(GifDocument *doc, const void *data, uint32_t n) {
    const int32_t rc = IoWrite(doc->io, doc->fileHandle, data, n);
    doc->filePos = rc < 0 ? -1 : Advanced(doc->filePos, n);
    return rc;
}
