// Positioned transfers: every read and write of a document keeps filePos,
// the driver's own belief of where the file stands, and seeks only when a
// transfer is due somewhere else.
#pragma once

#include <cstdint>

#include "driver/document.h"

// Positions the file at `offset` (seek from the start only when filePos
// differs). True when the file stands there afterwards; filePos then holds
// the seek's result either way.
bool GifSeekTo(GifDocument *doc, int32_t offset);
// GifSeekTo for the callers that give up the position when the file cannot
// be put there: on failure filePos is -1, so the next transfer seeks.
bool GifSeekOrLose(GifDocument *doc, int32_t offset);

// One read call for n bytes: 0 when all came, -4415 when fewer came (filePos
// still grows by n), the read's own negative code on failure (filePos -1).
int32_t GifReadExact(GifDocument *doc, void *destination, uint32_t n);

// One write call for n bytes: the write's result unchanged; filePos grows by
// n when it is not negative and becomes -1 when it is.
int32_t GifWriteBytes(GifDocument *doc, const void *data, uint32_t n);

// A direct read of a single byte or a short fixed group: the read's result
// unchanged (bytes read or a negative code); filePos grows by n unless the
// result is negative, when it becomes -1.
int32_t GifReadDirect(GifDocument *doc, void *destination, uint32_t n);
