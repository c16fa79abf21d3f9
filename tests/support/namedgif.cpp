/*
 * Writes whole GIF files and reads them back through the driver's entry points, reporting each
 * outcome as a return code. Both directions hold the document in a NamedDocument, check Opened()
 * first, then take the pages in order: open, tags, data, close. Reading by name hands over to
 * ReadOpenedGifDocument, which also serves callers that opened the document themselves and leaves
 * it open for them.
 */
#include "support/namedgif.h"

#include <utility>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "tags/vudorede_ext.h"

namespace {

constexpr int32_t NewFileWhateverIsThere = 0x30002;
constexpr int32_t ExistingForReading = 0;
constexpr int32_t ReadChunk = 100;  // several reads per page

// A document of the built-in table, freed (and so closed) when it goes.
class NamedDocument {
public:
    // Each step runs only while made_ is 0, so the first failing code is the one kept. The name
    // and the open flags travel as tags, so they must be set before KavGifDocOpen.
    NamedDocument(const std::u16string &name, int32_t openFlags) {
        made_ = KavGifNew(&doc_);
        if (made_ != 0) return;
        TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc_));
        made_ = KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size()));
        if (made_ == 0) made_ = TagSetValue(TagListFind(tags, TagOpenFlags), openFlags);
        if (made_ == 0) made_ = KavGifDocOpen(doc_);
    }
    ~NamedDocument() {
        // The document exists from KavGifNew on, so it is freed even when a tag or the open
        // failed.
        if (doc_) KavGifFree(doc_);
    }
    NamedDocument(const NamedDocument &) = delete;
    NamedDocument &operator=(const NamedDocument &) = delete;
    int Opened() const { return made_; }
    GifDocument *Doc() const { return doc_; }

private:
    GifDocument *doc_ = nullptr;
    int made_ = 0;
};

TagList *PageTagList(GifPage *page) { return reinterpret_cast<TagList *>(KavGifPageTags(page)); }

}  // namespace

int SetGifPageTags(GifPage *page, const PageData &p) { return SetPageTags(PageTagList(page), p); }

// Starts from a default PageData: a field not copied here compares as its default, whatever the
// file held.
PageData PageImage(const PageData &read) {
    PageData image;
    image.bits = read.bits;
    image.width = read.width;
    image.height = read.height;
    image.photometric = read.photometric;
    if (read.photometric == PhotometricPalette) image.colorMap = read.colorMap;
    image.data = read.data;
    return image;
}

PageData ImagePage(int32_t bits, int32_t width, int32_t height, int32_t photometric, std::vector<uint16_t> colorMap,
                   std::vector<uint8_t> data) {
    PageData p;
    p.bits = bits;
    p.width = width;
    p.height = height;
    p.photometric = photometric;
    p.colorMap = std::move(colorMap);
    p.data = std::move(data);
    return p;
}

// A colour takes three map values, so a map of 768 shows as 256 colours. The data shows by length
// alone: pages that differ only in their bytes print alike.
void PrintTo(const PageData &p, std::ostream *os) {
    *os << "bits " << p.bits << " width " << p.width << " height " << p.height << " photometric " << p.photometric
        << " colours " << p.colorMap.size() / 3 << " data " << p.data.size();
}

namespace {

int ReadPageData(GifDocument *doc, GifPage *page, std::vector<uint8_t> &data) {
    uint8_t buffer[ReadChunk];
    for (;;) {
        // A negative result is told apart by the document's error: KavErrPageEnd means all was
        // read, another negative error is returned, and without one the read's own result is.
        const int got = KavGifPageRead(page, buffer, ReadChunk);
        // The end of the page's data is a failure of its own code.
        if (got < 0) return KavGifError(doc) == KavErrPageEnd ? 0 : KavGifError(doc) < 0 ? KavGifError(doc) : got;
        if (got == 0) return KavErrRead;  // never asked for nothing, so never given nothing
        data.insert(data.end(), buffer, buffer + got);
    }
}

}  // namespace

int WriteGifDocument(const std::u16string &name, const std::vector<PageData> &pages) {
    NamedDocument d(name, NewFileWhateverIsThere);
    if (d.Opened() != 0) return d.Opened();
    for (size_t k = 0; k < pages.size(); ++k) {
        GifPage *page = nullptr;
        // Page numbers count from 1, the vector from 0.
        int rc = KavGifPageOpen(d.Doc(), &page, static_cast<int32_t>(k + 1), 1);
        if (rc != 0) return rc;
        rc = SetGifPageTags(page, pages[k]);
        const std::vector<uint8_t> &data = pages[k].data;
        if (rc == 0 && KavGifPageWrite(page, data.data(), static_cast<uint32_t>(data.size())) < 0) {
            rc = KavGifError(d.Doc());
        }
        // Reached after failed tags or a failed write too, so the page is closed before `d` frees
        // the document.
        KavGifPageClose(page);
        if (rc != 0) return rc;
    }
    return 0;
}

int ReadGifDocument(const std::u16string &name, std::vector<PageData> &pages, std::vector<int32_t> *compressions) {
    // Cleared before the open, so a failed open leaves no pages of an earlier read.
    pages.clear();
    if (compressions) compressions->clear();
    NamedDocument d(name, ExistingForReading);
    if (d.Opened() != 0) return d.Opened();
    return ReadOpenedGifDocument(d.Doc(), pages, compressions);
}

int ReadOpenedGifDocument(GifDocument *doc, std::vector<PageData> &pages, std::vector<int32_t> *compressions) {
    pages.clear();
    if (compressions) compressions->clear();
    const int count = KavGifDocPageCount(doc);
    if (count < 0) return count;
    // Sized up front: after a failure the pages not reached stay default, so the size tells the
    // page count of the document, not how many were read.
    pages.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        GifPage *page = nullptr;
        int rc = KavGifPageOpen(doc, &page, k + 1, 0);
        if (rc != 0) return rc < 0 && KavGifError(doc) < 0 ? KavGifError(doc) : rc;
        PageData read;
        rc = ReadPageTags(PageTagList(page), read);
        // A page without the tag adds 0, which keeps the list in step with the page numbers.
        if (rc == 0 && compressions) compressions->push_back(read.compression.value_or(0));
        if (rc == 0) rc = ReadPageData(doc, page, read.data);
        pages[static_cast<size_t>(k)] = PageImage(read);
        const int closed = KavGifPageClose(page);
        // An earlier failure wins over the result of the close.
        if (rc == 0) rc = closed;
        if (rc != 0) return rc;
    }
    return 0;
}

std::vector<uint16_t> ExactPalette(int entries, int seed) {
    std::vector<uint16_t> map(static_cast<size_t>(3 * entries));
    // Multiplying a byte by 257 repeats it in both halves: with seed 37, i = 1 gives 0x2525, and i
    // = 7 gives 259, cut to 3, so 0x0303.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(((i * seed) & 0xFF) * 257);
    return map;
}
