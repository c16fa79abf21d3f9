// Internal page operations shared by page open, close and data streaming.
#pragma once

#include <cstdint>

#include "abi/hosttags.h"
#include "page/page.h"

// The tag's single value, 0 when it has none.
inline int32_t GifPageTagValue(Tag *tag) {
    int32_t value = 0;
    if (TagGetValue(tag, &value) != 0) return 0;
    return value;
}

// Unlinks the record when it is linked, frees its pageTags and the record.
void GifPageDiscard(GifPage *page);

// After a write of the page failed with `code`: keeps the code in
// writeFailure and lastError, and puts the trailer at pageStart (best
// effort: one seek and one byte), so the file reads as it did before the
// page, without it. Page 1 has no page before it to end the file after.
// Returns the code.
int32_t GifPageWriteFailed(GifPage *page, int32_t code);

// Before a write that follows a failed one on a page whose descriptor is in
// the file: the image separator goes back over the trailer at pageStart.
// 0, or the code of what failed (the page stays failed with it, also in
// lastError). writeFailure is cleared by the write once it is done.
int32_t GifPageResumeAfterFailure(GifPage *page);
