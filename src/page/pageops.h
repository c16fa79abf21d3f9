// Internal page operations shared by page open, page close and the writer.
#pragma once

#include <cstdint>

#include "page/page.h"

// Records a failure in the document's lastError and returns its code.
inline int32_t GifRecordError(GifDocument *doc, int32_t code) {
    doc->lastError = code;
    return code;
}

// The transfer failures of pages answer -1 and leave the code in lastError.
inline int32_t GifFailTransfer(GifDocument *doc, int32_t code) {
    doc->lastError = code;
    return -1;
}

// A direct read of a single byte or a short fixed group that must come in
// full: 0, or -1 with the read's code (or -4415 when short) in lastError.
int32_t GifReadDirectAll(GifDocument *doc, void *destination, uint32_t n);

// Unlinks the record when it is linked, frees its pageTags and the record.
void GifPageDiscard(GifPage *page);

// Reads the image separator, descriptor, local colour table and LZW minimum
// code size at pageStart into `descriptor` (DescriptorBufferSize bytes) and
// sets dataPos and dataStart after them. 0, or -1 with the code in lastError.
int32_t GifPageReadDescriptor(GifDocument *doc, GifPage *page, uint8_t *descriptor);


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
