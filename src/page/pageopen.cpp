// Opening a page for reading or writing, and discarding a page record.
#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/transfer.h"
#include "page/pageops.h"
#include "page/pagetags.h"
#include "platform/platform.h"

namespace {

// The page numbers a document can hold, and for reading only those it has:
// everything else would index past the page tables or read stale entries.
bool PageNumberUsable(GifDocument *doc, int32_t pageNumber, bool write) {
    if (pageNumber < 1) return false;
    // Pages are written in order without gaps: the next new page at most.
    if (write ? pageNumber > doc->pageCount + 1 : pageNumber > doc->pageCount) return false;
    // Past MaxPages only with the whole stream (the index then holds them).
    return pageNumber <= MaxPages || GifDocCanHold(doc, pageNumber);
}

// Reads the image separator, descriptor, local colour table and LZW minimum
// code size at pageStart into `descriptor` (DescriptorBufferSize bytes) and
// sets dataPos and dataStart after them. 0 or the code of what failed.
int32_t ReadDescriptor(GifDocument *doc, GifPage *page, uint8_t *descriptor) {
    if (!GifSeekOrLose(doc, PageStartOf(doc, page->pageIndex))) return KavErrSeek;
    uint8_t separator = 0;  // the scanner found the image here; not examined again
    int32_t rc = GifReadExact(doc, &separator, 1);
    if (rc == 0) rc = GifReadExact(doc, descriptor, GifImageDescriptorSize);
    if (rc == 0) {
        const GifColorTable local = GifImageDescriptor::Parse(descriptor).Table();
        if (local.present) rc = GifReadExact(doc, descriptor + DescriptorColorTableOffset, local.Bytes());
    }
    if (rc == 0) rc = GifReadExact(doc, descriptor + DescriptorCodeSizeOffset, 1);
    if (rc != 0) return rc;
    page->dataPos = page->dataStart = doc->filePos;
    return 0;
}

// Where the blocks in front of page k begin: after the page before, or
// after the header and its global colour table.
int32_t BlocksFrom(GifDocument *doc, int k) {
    if (k > 1) return PageEndOf(doc, k - 1);
    const GifColorTable global = GifColorTableOf(doc->screenPackedRead);
    return static_cast<int32_t>(GifHeaderSize + (global.present ? global.Bytes() : 0));
}

// A read page stands on its first data sub-block with nothing held.
int32_t OpenForReading(GifDocument *doc, GifPage *page) {
    uint8_t descriptor[DescriptorBufferSize];
    const int32_t read = ReadDescriptor(doc, page, descriptor);
    if (read != 0) return GifFailTransfer(doc, read);
    int32_t rc = GifPageBuildTags(doc, page, PhotometricPalette);
    if (rc == 0) rc = GifPageApplyDescriptor(doc, page, descriptor);
    if (rc == 0 && doc->reportDetails) rc = GifPageAddControlTags(doc, page, ImageControlOf(doc, page->pageIndex));
    if (rc == 0 && doc->keepTables) rc = GifPageAddTableTags(doc, page, descriptor);
    if (rc == 0 && doc->carryBlocks) rc = GifPageAddBlockTags(doc, page, BlocksFrom(doc, page->pageIndex));
    return rc;
}

// No file access: the first page write puts out the descriptor.
int32_t OpenForWriting(GifDocument *doc, GifPage *page) {
    const int k = page->pageIndex;
    if (k <= doc->pageCount) {
        page->dataPos = PageStartOf(doc, k);  // written over in place
    } else if (k == 1) {
        page->dataPos = PageStartOf(doc, 1);
    } else {
        // On the trailer the page before left behind its terminator.
        page->dataPos = PageEndOf(doc, k - 1);
        PageStartOf(doc, k) = page->dataPos;
    }
    page->dataStart = page->dataPos;  // a reset before the first write stays put
    const int32_t rc = GifPageBuildTags(doc, page, PhotometricWhiteIsZero);
    if (rc != 0) return rc;
    TagSetValue(page->leftTag, 0);
    TagSetValue(page->topTag, 0);
    page->descriptorDone = 0;
    return 0;
}

void InsertFirst(GifDocument *doc, GifPage *page) {
    PageListLink *head = &doc->openPages;
    page->next = head->next;
    page->prev = head;
    head->next->prev = page;
    head->next = page;
}

// A freshly opened read page looks unchanged to the host.
void ClearChangedFlags(TagList *tags) {
    for (int i = TagListCount(tags) - 1; i >= 0; --i) {
        Tag *tag = TagListAt(tags, i);
        uint32_t flags = 0;
        if (TagGetFlags(tag, &flags) != 0) continue;
        TagSetFlags(tag, flags & ~TagFlagChanged);
    }
}

}  // namespace

void GifPageDiscard(GifPage *page) {
    if (page->next != page || page->prev != page) {
        page->prev->next = page->next;
        page->next->prev = page->prev;
    }
    if (page->pageTags) TagListFree(page->pageTags);
    platform::LocalBlockFree(page);
}

extern "C" {

int KAV_CALL KavGifPageOpen(GifDocument *doc, GifPage **out, int32_t pageNumber, int32_t mode) {
    const bool write = GifPageModeIsWrite(static_cast<uint32_t>(mode));
    if (!out || !PageNumberUsable(doc, pageNumber, write)) return GifRecordError(doc, KavErrInvalidParameter);
    if (doc->fileHandle < 0) return GifRecordError(doc, KavErrInvalidHandle);
    // The index ends at MaxPages: a page written there would be finished
    // with a trailer that cuts off every image behind the index. A stream
    // opened up to where it broke is read, not written into.
    if (write && (doc->imagesBeyondIndex || doc->streamBreak >= 0)) return GifRecordError(doc, KavErrNotGif);

    auto *page = static_cast<GifPage *>(platform::LocalBlockAlloc(sizeof(GifPage), false));
    if (!page) return GifRecordError(doc, KavErrNoMemory);
    page->next = page->prev = page;
    page->doc = doc;
    page->pageMode = static_cast<uint32_t>(mode);
    page->pageIndex = pageNumber;
    page->dataPos = page->dataStart = 0;
    page->descriptorDone = 0;
    page->writeFailure = 0;
    page->blocksStart = -1;
    page->firstByte = GifImageSeparator;
    page->blockLen = page->blockPos = -1;
    page->pageTags = nullptr;
    page->bitsTag = page->widthTag = page->heightTag = nullptr;
    page->leftTag = page->topTag = page->colorMapTag = page->photometricTag = nullptr;

    int32_t rc = TagListNew(&page->pageTags);
    if (rc != 0) {
        page->pageTags = nullptr;  // nothing of a refused list is ours to free
        GifPageDiscard(page);
        return GifRecordError(doc, rc);
    }
    rc = write ? OpenForWriting(doc, page) : OpenForReading(doc, page);
    if (rc != 0) {
        GifPageDiscard(page);
        return rc;  // lastError holds the code
    }
    InsertFirst(doc, page);
    if (!write) ClearChangedFlags(page->pageTags);
    *out = page;
    return 0;
}

}  // extern "C"
