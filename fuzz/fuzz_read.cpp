// Reads a GIF from arbitrary bytes the way a host does: open, every page
// opened and read in odd chunk sizes, reset and read again, two pages read
// turn about (they share the file position), tag data fetched from the file,
// pages closed or left for the document close, freed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/gifformat.h"
#include "abi/hosttags.h"
#include "fuzzdoc.h"
#include "gif/writer.h"
#include "page/page.h"
#include "pagetags/pagetags.h"

namespace {

constexpr int32_t Chunks[] = {1, 7, 254, 255, 256, 1000};
constexpr size_t ChunkKinds = sizeof Chunks / sizeof Chunks[0];

// The in-file path of KavGifPageGetData, at an offset and length taken from
// the page's own width and height, as a host's tag might carry them.
void FetchInFile(GifPage *page) {
    TagList *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    Tag *width = TagListFind(tags, TagImageWidth);
    int32_t offset = 0;
    int32_t length = 0;
    uint32_t flags = 0;
    if (TagGetValue(width, &offset) != 0 || TagGetValue(TagListFind(tags, TagImageLength), &length) != 0) return;
    if (TagGetFlags(width, &flags) != 0) return;
    TagSetFlags(width, flags | TagFlagInFile);
    uint8_t buffer[64];
    const int32_t count = length & 63;
    KavGifPageGetData(page, width, length & 7, 1, count, buffer);
}

// Reads `a` and `b` in alternation until both have ended.
void ReadInTurns(GifPage *a, GifPage *b) {
    uint8_t buffer[300];
    bool aLive = true, bLive = true;
    for (int guard = 0; guard < 100000 && (aLive || bLive); ++guard) {
        if (aLive) aLive = KavGifPageRead(a, buffer, 300) > 0;
        if (bLive) bLive = KavGifPageRead(b, buffer, 17) > 0;
    }
}

// The detail tags of a document and its pages, read as a host reads them.
void ReadDetails(GifDocument *doc) {
    TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    Tag *comment = TagListFind(tags, TagComment);
    int32_t count = 0;
    if (comment && TagGetCount(comment, &count) == 0) {
        if (count < 1 || count > GifCommentLimit + 1) __builtin_trap();
        std::vector<uint8_t> text(static_cast<size_t>(count));
        if (TagGetValues(comment, 0, TagTypeAscii, count, text.data()) != 0 || text.back() != 0) __builtin_trap();
    }
    int32_t loop = 0;
    if (TagGetValue(TagListFind(tags, TagLoopCount), &loop) == 0 && (loop < 0 || loop > 0xFFFF)) __builtin_trap();
    DocumentData read;
    if (ReadDocumentTags(tags, read) != 0) __builtin_trap();
    if (read.comment && read.comment->size() > static_cast<size_t>(GifCommentLimit)) __builtin_trap();
}

// A page's tags as every host reads them, through the carrier: they read,
// and hold what a GIF can.
void ReadAsHost(GifPage *page) {
    PageData p;
    if (ReadPageTags(reinterpret_cast<TagList *>(KavGifPageTags(page)), p) != 0) __builtin_trap();
    if (p.width < 0 || p.width > 0xFFFF || p.height < 0 || p.height > 0xFFFF) __builtin_trap();
    if (p.colorMap.size() % 3 != 0 || p.colorMap.size() > GifMaxColorTableBytes) __builtin_trap();
}

// With the whole GIF asked for: at least the pages of a plain open, every
// page's carried blocks whole extension blocks, its colour map the table's
// own entries, and every page read to its end.
void ReadWhole(const MemoryIo &io, int plainOpened, int plainPages) {
    FuzzDetails ask;
    ask.whole = ask.tables = ask.blocks = true;
    FuzzDocument d(io, FuzzOpenExisting, &ask);
    if (!d.doc || d.opened != 0) return;
    const int pages = KavGifDocPageCount(d.doc);
    if (plainOpened == 0 && pages < plainPages) __builtin_trap();
    for (int k = 1; k <= pages; ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(d.doc, &page, k, 0) != 0) continue;
        TagList *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
        int32_t count = 0, entries = -1;
        if (TagGetCount(TagListFind(tags, TagColorMap), &count) != 0 ||
            TagGetValue(TagListFind(tags, TagColorTableEntries), &entries) != 0 || count != 3 * entries)
            __builtin_trap();
        Tag *blocks = TagListFind(tags, TagBlocks);
        if (!blocks || TagGetCount(blocks, &count) != 0) __builtin_trap();
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        if (count > 0 && TagGetValues(blocks, 0, TagTypeAscii, count, bytes.data()) != 0) __builtin_trap();
        if (!GifBlocksWellFormed(bytes.data(), count, -1)) __builtin_trap();
        FuzzReadPage(page, Chunks[k % ChunkKinds]);
        KavGifPageClose(page);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MemoryIo io;
    io.ReadOnly(data, size);
    // Asked for, the details change neither the open's result nor the pages.
    int plainOpened = 0;
    int plainPages = 0;
    {
        FuzzDocument plain(io, FuzzOpenExisting);
        if (!plain.doc) return 0;
        plainOpened = plain.opened;
        plainPages = plain.opened == 0 ? KavGifDocPageCount(plain.doc) : 0;
    }
    ReadWhole(io, plainOpened, plainPages);
    const FuzzDetails ask;
    {
        FuzzDocument d(io, FuzzOpenExisting, &ask);
        if (!d.doc) return 0;
        if (d.opened != plainOpened) __builtin_trap();
        if (d.opened != 0) return 0;
        if (KavGifDocPageCount(d.doc) != plainPages) __builtin_trap();
        ReadDetails(d.doc);
        GifDocument *doc = d.doc;
        const int pages = KavGifDocPageCount(doc);
        // Numbers the document does not hold are refused.
        for (const int32_t k : {0, -1, pages + 1, 257}) {
            GifPage *page = nullptr;
            if (KavGifPageOpen(doc, &page, k, 0) == 0) __builtin_trap();
        }
        GifPage *previous = nullptr;
        for (int k = 1; k <= pages; ++k) {
            GifPage *page = nullptr;
            if (KavGifPageOpen(doc, &page, k, 0) != 0) continue;
            ReadAsHost(page);
            uint8_t none[1];
            if (KavGifPageRead(page, none, 0) != 0) __builtin_trap();
            const std::vector<uint8_t> first = FuzzReadPage(page, Chunks[k % ChunkKinds]);
            KavGifPageReset(page);
            const std::vector<uint8_t> again = FuzzReadPage(page, Chunks[(k + 2) % ChunkKinds]);
            // The bytes of a page do not depend on how they are asked for;
            // a read that failed midway may differ only in length.
            if (first.size() == again.size() && first != again) __builtin_trap();
            FetchInFile(page);
            KavGifPageReset(page);
            if (previous) {
                KavGifPageReset(previous);
                ReadInTurns(previous, page);
                KavGifPageClose(previous);  // every other page stays for the document close
                previous = nullptr;
            } else {
                previous = page;
            }
        }
    }
    if (io.OpenHandles() != 0) __builtin_trap();
    return 0;
}
