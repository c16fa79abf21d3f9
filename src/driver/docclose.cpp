// The entry points whose work spans the document and its pages: closing a
// document finishes or frees every page still open before its file is
// closed, and freeing a document closes it first.
#include "abi/entrytable.h"
#include "doc/document.h"
#include "gif/writer.h"
#include "page/page.h"

extern "C" {

int KAV_CALL KavGifDocClose(GifDocument *doc) {
    int32_t result = 0;
    // Page close unlinks the page it finishes; the most recent page is first.
    while (!PageListEmpty(doc)) {
        auto *first = static_cast<GifPage *>(doc->openPages.next);
        const int32_t rc = KavGifPageClose(first);
        if (result == 0) result = rc;
        if (doc->openPages.next == first) break;  // a close that kept its page would loop forever
    }
    // The blocks after the last image go in once no page can follow them.
    if (doc->fileHandle >= 0) {
        const int32_t blocks = GifWriteTrailingBlocks(doc);
        if (result == 0) result = blocks;
    }
    const int32_t rc = GifDocCloseFile(doc);
    if (result == 0 && rc < 0) result = doc->lastError = rc;
    return result;
}

int KAV_CALL KavGifFree(GifDocument *doc) {
    if (!doc) return 0;
    KavGifDocClose(doc);
    GifDocRelease(doc);
    return 0;
}

}  // extern "C"
