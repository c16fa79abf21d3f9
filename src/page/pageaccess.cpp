// The page calls around the data transfer: reset, the tag list, and tag
// data that lies in the document file.
#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/transfer.h"
#include "page/pageops.h"

extern "C" {

int KAV_CALL KavGifPageReset(GifPage *page) {
    page->dataPos = page->dataStart;
    // A sub-block held from before would otherwise be handed out first.
    page->blockLen = page->blockPos = -1;
    return 0;
}

KavAddrResult KAV_CALL KavGifPageTags(GifPage *page) {
    return reinterpret_cast<KavAddrResult>(page->pageTags);
}

int KAV_CALL KavGifPageGetData(GifPage *page, Tag *tag, int32_t start, int32_t type, int32_t count,
                               void *buffer) {
    uint32_t flags = 0;
    TagGetFlags(tag, &flags);
    if (!(flags & TagFlagInFile)) return TagGetValues(tag, start, type, count, buffer);

    GifDocument *doc = page->doc;
    int32_t offset = 0;
    const int32_t rc = TagGetValue(tag, &offset);
    if (rc != 0) return GifRecordError(doc, rc);
    // Byte counts here: a negative one would become a huge read into the buffer.
    if (count < 0) return GifRecordError(doc, KavErrInvalidParameter);
    const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(offset) + static_cast<uint32_t>(start));
    if (!GifSeekOrLose(doc, at)) return GifRecordError(doc, KavErrSeek);
    const int32_t got = GifReadExact(doc, buffer, static_cast<uint32_t>(count));
    return got != 0 ? GifRecordError(doc, got) : 0;
}

}  // extern "C"
