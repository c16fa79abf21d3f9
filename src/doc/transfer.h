// Positioned transfers: every read and write of a document keeps filePos,
// the driver's own belief of where the file stands, and seeks only when a
// transfer is due somewhere else. They are inline: page data passes through
// them twice per sub-block, and each adds no more than its bookkeeping to
// the table's own call.
#pragma once

#include <cstdint>

#include "abi/errors.h"
#include "doc/document.h"

namespace transfer_detail {

// The belief after a transfer of n bytes at filePos. Offsets are 32-bit and
// a wrap past 2^31 only happens with a table that reports absurd positions;
// unsigned arithmetic keeps even that well defined.
inline int32_t Advanced(int32_t filePos, uint32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(filePos) + n);
}

}  // namespace transfer_detail

// Positions the file at `offset` (seek from the start only when filePos
// differs). True when the file stands there afterwards; filePos then holds
// the seek's result either way.
inline bool GifSeekTo(GifDocument *doc, int32_t offset) {
    if (doc->filePos == offset) return true;
    doc->filePos = IoSeek(doc->io, doc->fileHandle, offset, IoSeekStart);
    return doc->filePos == offset;
}

// GifSeekTo for the callers that give up the position when the file cannot
// be put there: on failure filePos is -1, so the next transfer seeks.
inline bool GifSeekOrLose(GifDocument *doc, int32_t offset) {
    if (GifSeekTo(doc, offset)) return true;
    doc->filePos = -1;
    return false;
}

// A direct read of a single byte or a short fixed group: the read's result
// unchanged (bytes read or a negative code); filePos grows by n unless the
// result is negative, when it becomes -1.
inline int32_t GifReadDirect(GifDocument *doc, void *destination, uint32_t n) {
    const int32_t got = IoRead(doc->io, doc->fileHandle, destination, n);
    doc->filePos = got < 0 ? -1 : transfer_detail::Advanced(doc->filePos, n);
    return got;
}

// One read call for n bytes: 0 when all came, -4415 when fewer came (filePos
// still grows by n), the read's own negative code on failure (filePos -1).
inline int32_t GifReadExact(GifDocument *doc, void *destination, uint32_t n) {
    const int32_t got = GifReadDirect(doc, destination, n);
    if (got < 0) return got;
    return static_cast<uint32_t>(got) < n ? KavErrShortRead : 0;
}

// One write call for n bytes: the write's result unchanged; filePos grows by
// n when it is not negative and becomes -1 when it is.
inline int32_t GifWriteBytes(GifDocument *doc, const void *data, uint32_t n) {
    const int32_t rc = IoWrite(doc->io, doc->fileHandle, data, n);
    doc->filePos = rc < 0 ? -1 : transfer_detail::Advanced(doc->filePos, n);
    return rc;
}
