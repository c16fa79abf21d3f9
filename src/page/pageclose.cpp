// Closing a page: a written page is finished in the file, then the record
// is freed. A page that cannot be finished leaves the file as it was before
// the page.
#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/transfer.h"
#include "abi/gifformat.h"
#include "gif/writer.h"
#include "page/pageops.h"

namespace {

// The page is not in the file: when it was written over an existing page,
// that page is gone too, and the document counts the pages before it.
int32_t GiveUp(GifPage *page, int32_t code) {
    GifDocument *doc = page->doc;
    if (!page->writeFailure) GifPageWriteFailed(page, code);
    if (doc->pageCount >= page->pageIndex) doc->pageCount = page->pageIndex - 1;
    return GifRecordError(doc, code);
}

// The page's first byte where its blocks begin; 0 or the code of what failed.
int32_t PutFirstByte(GifPage *page) {
    GifDocument *doc = page->doc;
    if (!GifSeekOrLose(doc, page->blocksStart)) return KavErrSeek;
    const int32_t rc = GifWriteBytes(doc, &page->firstByte, 1);
    return rc < 0 ? rc : 0;
}

// A page whose descriptor never reached the file has nothing of its own
// there: its pageEnd is unset (a new page) or lies after the old terminator
// (a page written over), so it is neither counted nor finished and the file
// stays as valid as it was. Every other write page is finished, whether or
// not its tags changed. The order keeps the file readable at every call:
// the header, the terminator and a new trailer past the old one, and only
// then, from page 2 on, the image separator (or the introducer of the
// image's graphic control block) over the trailer that ended the file
// before the page. 0, or the first negative code.
int32_t FinishWritePage(GifPage *page) {
    GifDocument *doc = page->doc;
    // A failed write the host did not make good: part of the page's data is
    // missing, so it is not finished.
    if (page->writeFailure) return GiveUp(page, page->writeFailure);
    if (!page->descriptorDone) return 0;
    const int k = page->pageIndex;
    // The header rewrite changes only the screen's size and colour
    // resolution: when it fails, the page itself is whole and is finished
    // all the same, and the header's code is the result.
    const int32_t header =
        GifGrowScreen(doc, GifPageTagValue(page->bitsTag), GifPageTagValue(page->leftTag),
                      GifPageTagValue(page->topTag), GifPageTagValue(page->widthTag),
                      GifPageTagValue(page->heightTag));
    // A terminator anywhere but right after the page's data would cut into
    // whatever lies there.
    if (!GifSeekOrLose(doc, PageEndOf(doc, k))) return GiveUp(page, header ? header : KavErrSeek);
    int32_t rc = GifWriteBytes(doc, &GifBlockTerminator, 1);
    PageEndOf(doc, k) = doc->filePos;
    if (rc < 0) return GiveUp(page, header ? header : rc);
    // The trailer stays beyond pageEnd: the next page starts on it.
    rc = GifWriteBytes(doc, &GifTrailer, 1);
    if (rc < 0) return GiveUp(page, header ? header : rc);
    doc->trailerAt = PageEndOf(doc, k);
    if (k > 1) {
        rc = PutFirstByte(page);
        if (rc < 0) return GiveUp(page, header ? header : rc);
    }
    if (k > doc->pageCount) ++doc->pageCount;
    ++doc->pagesFinished;
    return header ? GifRecordError(doc, header) : 0;
}

}  // namespace

int32_t GifPageWriteFailed(GifPage *page, int32_t code) {
    page->writeFailure = code;
    return GifRecordError(page->doc, code);
}

extern "C" {

int KAV_CALL KavGifPageClose(GifPage *page) {
    if (!page) return 0;
    const int32_t rc = GifPageIsWrite(page) ? FinishWritePage(page) : 0;
    GifPageDiscard(page);
    return rc;
}

}  // extern "C"
