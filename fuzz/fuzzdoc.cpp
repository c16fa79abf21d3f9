/*
 * Sets up a document through its tag list and the given I/O table, then reads its pages back
 * through the KavGif entry points. The constructor fills in the tags and I/O functions before
 * opening, and keeps the open's result in `opened`. FuzzReadAllPages opens and closes pages one at
 * a time and leaves the reading to FuzzReadPage, whose end code tells it whether a page was read
 * completely.
 */
#include "fuzzdoc.h"

#include "abi/hosttags.h"
#include "page/page.h"

namespace {

// A tag already in the list keeps its place and gets a new count and values; if a new one cannot
// be added, nothing is set.
void SetAdding(TagList *tags, int number, int type, int count, const void *values) {
    Tag *tag = TagListFind(tags, number);
    if (!tag) {
        tag = TagNew(number, type, 0);
        if (TagListAdd(tags, tag) != 0) return;
    }
    TagSetCount(tag, count);
    TagSetValues(tag, 0, type, count, values);
}

void AskForDetails(TagList *tags, const FuzzDetails &d) {
    const int32_t ask = 1;
    SetAdding(tags, TagReportGifDetails, TagTypeLong, 1, &ask);
    const std::pair<int, int32_t> values[] = {
        {TagLoopCount, d.loopCount}, {TagBackgroundIndex, d.background}, {TagPixelAspect, d.aspect}};
    // Only -1 is skipped, so a loop count of 0 is still set.
    for (const auto &v : values) {
        if (v.second != -1) SetAdding(tags, v.first, TagTypeLong, 1, &v.second);
    }
    const std::pair<int, bool> asked[] = {{TagWholeStream, d.whole}, {TagKeepTables, d.tables}, {TagCarryBlocks, d.blocks}};
    for (const auto &a : asked) {
        if (a.second) SetAdding(tags, a.first, TagTypeLong, 1, &ask);
    }
    if (!d.comment.empty()) {
        SetAdding(tags, TagComment, TagTypeAscii, static_cast<int>(d.comment.size()), d.comment.data());
    }
}

}  // namespace

FuzzDocument::FuzzDocument(const MemoryIo &io, int32_t openFlags, const FuzzDetails *details) {
    if (KavGifNew(&doc) != 0) {
        doc = nullptr;
        return;
    }
    auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    static const char name[] = "fuzz.gif";
    Tag *nameTag = TagListFind(tags, TagFileName);
    // The count includes the terminating null, 9 for "fuzz.gif"; the comment's count is its bytes
    // alone.
    TagSetCount(nameTag, sizeof name);
    TagSetValues(nameTag, 0, TagTypeAscii, sizeof name, name);
    TagSetValue(TagListFind(tags, TagOpenFlags), openFlags);
    if (details) AskForDetails(tags, *details);
    const IoFunctionTable table = io.Table();
    KavGifSetIOFns(doc, &table);
    opened = KavGifDocOpen(doc);
}

FuzzDocument::~FuzzDocument() {
    if (doc) KavGifFree(doc);
}

std::vector<uint8_t> FuzzReadPage(GifPage *page, int32_t chunk, int32_t *end, int limit) {
    std::vector<uint8_t> out;
    // At least one byte, so data() has storage behind it even for a chunk of 0.
    std::vector<uint8_t> buffer(chunk > 0 ? static_cast<size_t>(chunk) : 1);
    if (end) *end = 0;
    for (int calls = 0; calls < limit; ++calls) {
        const int got = KavGifPageRead(page, buffer.data(), chunk);
        if (got < 0) {
            if (end) *end = KavGifError(page->doc);
            break;
        }
        // Checked before the insert, which would otherwise run past the buffer.
        if (got > chunk) __builtin_trap();  // more than asked for
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

bool FuzzReadAllPages(GifDocument *doc, std::vector<std::vector<uint8_t>> &pages) {
    pages.clear();
    const int count = KavGifDocPageCount(doc);
    for (int k = 1; k <= count; ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, k, 0) != 0) return false;
        int32_t end = 0;
        pages.push_back(FuzzReadPage(page, 4096, &end));
        KavGifPageClose(page);
        // The page is already closed and its bytes stay in `pages`, even when this returns false.
        if (end != KavErrPageEnd) return false;
    }
    return true;
}
