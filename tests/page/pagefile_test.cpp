// Pages of real files through the built-in table: a new file written page
// by page and read back, and a page appended to an existing file.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

// KavGifNew with the built-in table, opened on a file of the directory.
class FileDocument {
public:
    // The name has to be in its tag before the open, which finds the file by it. Setup failures
    // are only recorded with EXPECT, as ASSERT cannot return from a constructor, so each test
    // checks openResult itself before it goes on.
    FileDocument(const TempDir &dir, const std::u16string &leaf) {
        EXPECT_EQ(KavGifNew(&doc), 0);
        const std::u16string name = dir.File(leaf);
        Tag *tag = TagListFind(reinterpret_cast<TagList *>(KavGifDocTags(doc)), TagFileName);
        EXPECT_EQ(KavtTagSetUnicodeText(tag, name.data(), static_cast<int>(name.size())), 0);
        openResult = KavGifDocOpen(doc);
    }
    // Tests that write put the document in an inner scope, so that it is freed here before they
    // read the file's bytes. The TempDir is declared first and so outlives every document opened
    // in it.
    ~FileDocument() { KavGifFree(doc); }
    GifPage *Open(int32_t pageNumber, int32_t mode) {
        GifPage *page = nullptr;
        EXPECT_EQ(KavGifPageOpen(doc, &page, pageNumber, mode), 0);
        return page;
    }
    GifDocument *doc = nullptr;
    int openResult = 0;
};

// What WritePage stores and ExpectPage expects back. The colour map holds three values per colour
// for palette pages (photometric 3) and is empty for the others.
struct Written {
    int32_t bits;
    int32_t width;
    int32_t photometric;
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> data;
};

// Page numbers start at 1, and mode 1 opens a page for writing. The tags are set before the data
// is written. The data length is independent of the width and the fixed height of 3, since the
// tests compare bytes and not pixels. A failed ASSERT here leaves only this helper, not the test
// that called it.
void WritePage(FileDocument &d, int k, const Written &w) {
    GifPage *page = d.Open(k, 1);
    ASSERT_NE(page, nullptr);
    SetPageTag(page, TagBitsPerSample, w.bits);
    SetPageTag(page, TagImageWidth, w.width);
    SetPageTag(page, TagImageLength, 3);
    SetPageTag(page, TagPhotometric, w.photometric);
    SetColorMap(page, w.colorMap);
    EXPECT_EQ(KavGifPageWrite(page, w.data.data(), static_cast<uint32_t>(w.data.size())),
              static_cast<int>(w.data.size()));
    EXPECT_EQ(KavGifPageClose(page), 0);
}

void ExpectPage(FileDocument &d, int k, const Written &w) {
    GifPage *page = d.Open(k, 0);
    ASSERT_NE(page, nullptr);
    TagList *tags = PageTags(page);
    EXPECT_EQ(TagValue(tags, TagBitsPerSample), w.bits) << k;
    EXPECT_EQ(TagValue(tags, TagImageWidth), w.width) << k;
    EXPECT_EQ(TagValue(tags, TagPhotometric), w.photometric) << k;
    // Pages that are not palette pages were given an empty map, so there is nothing to compare.
    if (w.photometric == 3) {
        std::vector<uint32_t> expected(w.colorMap.begin(), w.colorMap.end());
        EXPECT_EQ(TagValues(tags, TagColorMap, TagTypeShort), expected) << k;
    }
    EXPECT_EQ(ReadPage(page, 100), w.data) << k;
    KavGifPageClose(page);
}

// Palette values whose low bytes repeat their high bytes, so they survive
// the file's 8-bit table unchanged.
std::vector<uint16_t> Palette(int entries) {
    std::vector<uint16_t> map(static_cast<size_t>(3 * entries));
    // Multiplying a byte by 257 puts it in both halves: for i = 7, 259 & 0xFF is 3, and 3 * 257 is
    // 0x0303.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(((i * 37) & 0xFF) * 257);
    return map;
}

TEST(PageFile, NewFileWrittenPageByPageReadsBack) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::vector<Written> pages = {
        {8, 30, 3, Palette(256), PatternBytes(1000, 1)},
        {1, 12, 1, {}, PatternBytes(10, 2)},
        {4, 50, 3, Palette(16), PatternBytes(300, 3)},
    };
    {
        FileDocument d(dir, u"new.gif");
        ASSERT_EQ(d.openResult, 0);
        ASSERT_EQ(d.doc->creating, 1);
        for (size_t k = 0; k < pages.size(); ++k) WritePage(d, static_cast<int>(k + 1), pages[k]);
    }
    const std::vector<uint8_t> bytes = dir.Read(u"new.gif");
    // Guards the fixed offset and back() below against a short file.
    ASSERT_GT(bytes.size(), 13u);
    // Low byte of the little-endian screen width. The widths are 30, 12 and 50, so the last page
    // written has to widen the screen.
    EXPECT_EQ(bytes[6], 50);  // the widest page
    EXPECT_EQ(bytes.back(), 0x3B);
    FileDocument back(dir, u"new.gif");
    ASSERT_EQ(back.openResult, 0);
    ASSERT_EQ(KavGifDocPageCount(back.doc), 3);
    for (size_t k = 0; k < pages.size(); ++k) ExpectPage(back, static_cast<int>(k + 1), pages[k]);
}

TEST(PageFile, PageAppendedToAnExistingFileKeepsWhatWasThere) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    GifBuilder g;
    g.Header("GIF89a", 20, 20, 0x81).ColorTable(4).Application().GraphicControl();
    g.SimpleImage(20, 20, PatternBytes(40, 7));
    // Taken before the trailer is added, so it is both the trailer's offset and the end of the
    // bytes that must stay unchanged.
    const size_t trailerAt = g.Size();
    g.Trailer();
    ASSERT_TRUE(dir.Write(u"old.gif", g.Get()));
    const Written added{1, 8, 1, {}, PatternBytes(600, 4)};  // a 1-bit ramp reads back as black-is-zero
    {
        FileDocument d(dir, u"old.gif");
        ASSERT_EQ(d.openResult, 0);
        // The file holds one page, so page 2 is the one just past its end.
        WritePage(d, 2, added);
    }
    const std::vector<uint8_t> bytes = dir.Read(u"old.gif");
    ASSERT_GT(bytes.size(), trailerAt);
    // Past the header and its table, the first image and what led to it are untouched.
    const size_t headerEnd = 13 + 12;
    // The range starts at 25: 13 bytes of header and screen descriptor, then 4 colours of 3 bytes.
    // It stops short of the trailer, whose place the new page may take.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + headerEnd, bytes.begin() + static_cast<long>(trailerAt)),
              std::vector<uint8_t>(g.Get().begin() + headerEnd, g.Get().begin() + static_cast<long>(trailerAt)));
    FileDocument back(dir, u"old.gif");
    ASSERT_EQ(back.openResult, 0);
    ASSERT_EQ(KavGifDocPageCount(back.doc), 2);
    GifPage *first = back.Open(1, 0);
    EXPECT_EQ(ReadPage(first), PatternBytes(40, 7));
    KavGifPageClose(first);
    ExpectPage(back, 2, added);
}

}  // namespace
