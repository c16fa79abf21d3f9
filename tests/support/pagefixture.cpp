/*
 * Opens a document over the recording table and wraps the page calls that tests repeat. Both
 * constructors name the file, open it and then clear the recorded calls, so a test starts with an
 * empty log. Failed checks are reported to the running test, but an ASSERT here leaves only the
 * helper, not the test that called it.
 */
#include "support/pagefixture.h"

#include <gtest/gtest.h>

#include "abi/entrytable.h"

PagedDocument::PagedDocument(const std::vector<uint8_t> &gif, const std::string &name) : name(name) {
    rec.io.files[name] = gif;
    rec.SetName(name);
    openResult = KavGifDocOpen(rec.doc);
    EXPECT_EQ(openResult, 0);
    rec.io.ClearCalls();
}

PagedDocument::PagedDocument(const std::string &name) : name(name) {
    rec.SetName(name);
    openResult = KavGifDocOpen(rec.doc);
    EXPECT_EQ(openResult, 0);
    EXPECT_EQ(rec.doc->creating, 1);
    rec.io.ClearCalls();
}

GifPage *PagedDocument::Open(int32_t pageNumber, int32_t mode) {
    // The expectation does not stop the test: after a failed open the caller gets null unless the
    // call stored something.
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(rec.doc, &page, pageNumber, mode), 0) << "page " << pageNumber;
    return page;
}

// Neither openResult nor the call log is reset here, unlike in the constructors.
int PagedDocument::Rescan() {
    KavGifDocClose(rec.doc);
    const int rc = KavGifDocOpen(rec.doc);
    return rc < 0 ? rc : KavGifDocPageCount(rec.doc);
}

TagList *PageTags(GifPage *page) { return reinterpret_cast<TagList *>(KavGifPageTags(page)); }

std::vector<uint8_t> ReadPage(GifPage *page, int32_t chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int got = KavGifPageRead(page, buffer.data(), chunk);
        // The end of the data and a failure both stop the loop, so the caller has to compare the
        // bytes returned.
        if (got <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

void SetColorMap(GifPage *page, const std::vector<uint16_t> &values) {
    Tag *tag = TagListFind(PageTags(page), TagColorMap);
    ASSERT_NE(tag, nullptr);
    // The count is set before the values are stored; an empty map ends here with a count of 0.
    ASSERT_EQ(TagSetCount(tag, static_cast<int>(values.size())), 0);
    if (!values.empty()) {
        ASSERT_EQ(TagSetValues(tag, 0, TagTypeShort, static_cast<int>(values.size()), values.data()), 0);
    }
}

void SetPageTag(GifPage *page, int number, int32_t value) {
    Tag *tag = TagListFind(PageTags(page), number);
    ASSERT_NE(tag, nullptr) << number;
    ASSERT_EQ(TagSetValue(tag, value), 0);
}

void ClearChanged(GifPage *page) {
    TagList *tags = PageTags(page);
    for (int i = 0; i < TagListCount(tags); ++i) {
        // The flags are read first so that clearing one bit keeps the others.
        Tag *tag = TagListAt(tags, i);
        uint32_t flags = 0;
        ASSERT_EQ(TagGetFlags(tag, &flags), 0);
        TagSetFlags(tag, flags & ~TagFlagChanged);
    }
}
