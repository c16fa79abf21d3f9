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
// writeFailure and lastError and returns it. Nothing needs putting back:
// the image separator that makes the page part of the file is written only
// when the page is finished.
int32_t GifPageWriteFailed(GifPage *page, int32_t code);
