// The document context every document call carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/entrytable.h"
#include "abi/gifformat.h"
#include "abi/hosttags.h"
#include "fileio/iowrappers.h"

struct GifPage;

// Link of the circular doubly linked list of open pages. A GifPage begins with
// one; the document's list head is one on its own.
struct PageListLink {
    PageListLink *next;
    PageListLink *prev;
};

// The 13-byte header and logical screen descriptor, then room for a
// 256-entry global colour table.
constexpr size_t HeaderColorTableOffset = GifHeaderSize;
constexpr size_t HeaderBufferSize = GifHeaderSize + GifMaxColorTableBytes;
static_assert(HeaderBufferSize == 781, "the HeaderBuffer of a document");
constexpr int MaxPages = KavMaxPages;

// The graphic control block of an image: where its introducer stands (-1:
// the image has none) and its fields. Known only with the GIF details
// (TagReportGifDetails), from the scan or from the writer.
struct GifImageControl {
    int32_t at = -1;
    GifGraphicControl block;
};

struct GifStreamDetails;
struct GifScanAhead;

// What the index holds of a page past MaxPages (with TagWholeStream only).
struct GifPageSlot {
    int32_t start;
    int32_t end;
    GifImageControl control;
};

struct GifDocument {
    int32_t headerValid;
    IoHandle fileHandle;
    int32_t filePos;  // -1: position lost, the next transfer seeks
    int32_t lastError;
    PageListLink openPages;  // next = first, prev = last
    uint8_t *header;         // HeaderBuffer, HeaderBufferSize bytes
    TagList *docTags;
    Tag *fileFormatTag;
    int32_t ownsDocTags;
    int32_t pageStart[MaxPages];  // page k at [k - 1]; use PageStartOf
    int32_t pageEnd[MaxPages];
    int32_t pageCount;
    int32_t creating;
    IoFunctionTable io;
    int32_t defaultIo;
    int32_t imagesBeyondIndex;  // 1 when the stream holds more images than MaxPages
    // Where a trailer byte is known to stand, else -1: the page appended
    // there needs no trailer written first to keep the file readable.
    int32_t trailerAt;
    // What a scan found of the stream's whole images (see TagKeepWholeImages):
    // how many, where the last one ends, and where the stream broke (-1 when
    // it ends with its trailer).
    int32_t wholeImages;
    int32_t wholeImagesEnd;
    int32_t streamBreak;
    // 1 when the host asked for the GIF details at the open (TagReportGifDetails).
    int32_t reportDetails;
    // Page k's graphic control block at [k - 1], with the details only.
    GifImageControl imageControl[MaxPages];
    // What a scan with the details collects beyond the index; set only
    // while document open scans, else null.
    GifStreamDetails *streamDetails;
    // In a file the driver created, the bytes between the header (with its
    // global colour table) and page 1's image separator: the extension
    // blocks written there with the details, else 0.
    int32_t leadBytes;
    // Pages past MaxPages at [k - MaxPages - 1], room for morePagesRoom of
    // them; null until the whole stream (TagWholeStream) needs them.
    GifPageSlot *morePages;
    int32_t morePagesRoom;
    // TagWholeStream as the host set it, once wholeStreamAsked says the
    // driver looked; both go back to 0 at every open.
    int32_t wholeStream;
    int32_t wholeStreamAsked;
    // With the details only: the host asked for the tables and header as
    // the file has them (TagKeepTables), or for every block (TagCarryBlocks).
    int32_t keepTables;
    int32_t carryBlocks;
    // The screen descriptor's packed byte as the file has it, before the
    // scan raised a colour resolution below the table's size.
    uint8_t screenPackedRead;
    // With TagKeepTables in a created file: 1 once the colour resolution
    // came from the host's tag, which page closes then leave alone.
    int32_t resolutionFixed;
    // Write pages finished since the open.
    int32_t pagesFinished;
    // The scan's read-ahead past MaxPages (TagWholeStream), only during a scan.
    GifScanAhead *scanAhead;
};

// Pages are numbered from 1; callers check 1 <= k <= MaxPages first, or,
// past MaxPages, that GifDocHoldPages made room for k.
inline int32_t &PageStartOf(GifDocument *doc, int k) {
    return k <= MaxPages ? doc->pageStart[k - 1] : doc->morePages[k - MaxPages - 1].start;
}
inline int32_t &PageEndOf(GifDocument *doc, int k) {
    return k <= MaxPages ? doc->pageEnd[k - 1] : doc->morePages[k - MaxPages - 1].end;
}
inline GifImageControl &ImageControlOf(GifDocument *doc, int k) {
    return k <= MaxPages ? doc->imageControl[k - 1] : doc->morePages[k - MaxPages - 1].control;
}

// Makes the index hold pages 1 to k; past MaxPages the table grows by
// doubling. False when no memory is left (the index is then as it was).
bool GifDocHoldPages(GifDocument *doc, int k);

// Whether the host asked for the whole stream (TagWholeStream); the tag is
// looked up on the first question after an open and remembered.
bool GifWholeStreamWanted(GifDocument *doc);

// Whether page k can be held at all: up to MaxPages always, beyond only
// with the whole stream and the memory for it.
inline bool GifDocCanHold(GifDocument *doc, int k) {
    return k >= 1 && (k <= MaxPages || (GifWholeStreamWanted(doc) && GifDocHoldPages(doc, k)));
}

inline bool PageListEmpty(const GifDocument *doc) {
    return doc->openPages.next == &doc->openPages;
}

// Records a failure in the document's lastError and returns its code.
inline int32_t GifRecordError(GifDocument *doc, int32_t code) {
    doc->lastError = code;
    return code;
}

// Frees the record, its HeaderBuffer and the document tags it owns; the
// file must be closed.
void GifDocRelease(GifDocument *doc);

// Closes the document's file, if it has one: the handle ends here whatever
// the close says. 0, or the close's negative code (not stored).
int32_t GifDocCloseFile(GifDocument *doc);

// The entry points that answer a failed transfer with -1 (page read and
// write, and the file access of a read page's open) leave the code in
// lastError: internal operations return the code, and those entry points
// translate it here, once.
inline int32_t GifFailTransfer(GifDocument *doc, int32_t code) {
    doc->lastError = code;
    return -1;
}
