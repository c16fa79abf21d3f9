// Closing a page: a written page is finished in the file, then the record
// is freed.
#include "abi/entrytable.h"
#include "driver/transfer.h"
#include "gif/writer.h"
#include "page/pageops.h"

namespace {

constexpr uint8_t BlockTerminator = 0x00;
constexpr uint8_t Trailer = 0x3B;

// A page whose descriptor never reached the file has nothing of its own
// there: its pageEnd is unset (a new page) or lies after the old terminator
// (a page written over), so it is neither counted nor finished and the file
// stays as valid as it was. Every other write page is finished, whether or
// not its tags changed: data in the file without its terminator would leave
// a file that no longer scans.
void FinishWritePage(GifPage *page) {
    GifDocument *doc = page->doc;
    if (!page->descriptorDone) return;
    const int k = page->pageIndex;
    if (k > doc->pageCount) ++doc->pageCount;
    GifGrowScreen(doc, page);
    // A terminator anywhere but right after the page's data would cut into
    // whatever lies there.
    if (!GifSeekTo(doc, PageEndOf(doc, k))) {
        doc->filePos = -1;
        return;
    }
    const int32_t rc = GifWriteBytes(doc, &BlockTerminator, 1);
    PageEndOf(doc, k) = doc->filePos;
    // The trailer stays beyond pageEnd: the next page starts on it. After a
    // failed write the file's position is unknown, so nothing more goes out.
    if (rc >= 0 && k == doc->pageCount) GifWriteBytes(doc, &Trailer, 1);
}

}  // namespace

extern "C" {

int KAV_CALL KavGifPageClose(GifPage *page) {
    if (!page) return 0;
    if (GifPageIsWrite(page)) FinishWritePage(page);
    GifPageDiscard(page);
    return 0;
}

}  // extern "C"
