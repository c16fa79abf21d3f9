// Page open, the page list, page numbers, the failures of a read page's
// open, and tag data fetched from the file.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"

namespace {

// Opens pages of a small two-page GIF built in memory and checks the GifPage fields, the
// document's list of open pages and the exact file calls an open makes. MakeTwoPages supplies the
// bytes; PagedDocument serves them through an I/O table that records calls and can be told to
// fail. A test therefore opens a page or arms a failure first, then compares state and calls. A
// refused or failed open must leave the caller's pointer and the page list as they were. The
// GetData fixture keeps one read page open and fetches tag data through it.
struct TwoPages {
    std::vector<uint8_t> gif;
    int32_t start2 = 0;  // the 0x2C of page 2, behind its extensions
    int32_t data2 = 0;   // page 2's first data sub-block
};

// The packed bytes and the ColorTable calls must agree: low bits n with the top bit set announce
// 2^(n+1) entries, so 0x81 goes with 4 and 0x82 with 8. Otherwise the reader would look for the
// following blocks at the wrong offsets.
TwoPages MakeTwoPages() {
    TwoPages t;
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x81).ColorTable(4).Application().GraphicControl();
    g.SimpleImage(8, 8, PatternBytes(20));
    g.GraphicControl().Comment("second");
    t.start2 = g.Here();
    g.Descriptor(1, 2, 6, 5, 0x82).ColorTable(8);
    // The LZW code size byte lies between the colour table and the first sub-block, hence the + 1.
    // In all, data2 is start2 + 1 + 9 + 24 + 1, that is start2 + 35.
    t.data2 = g.Here() + 1;
    g.Data(3, PatternBytes(40, 9)).Trailer();
    t.gif = g.Get();
    return t;
}

TEST(PageOpen, SecondPageIsReadBehindItsExtensions) {
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    GifPage *page = d.Open(2, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(PageStartOf(d.Doc(), 2), t.start2);
    EXPECT_EQ(page->dataStart, t.data2);
    EXPECT_EQ(page->dataPos, t.data2);
    // -1 in both fields means that no sub-block is held. The open stops behind the code size byte,
    // so no image data has been read yet.
    EXPECT_EQ(page->blockLen, -1);
    EXPECT_EQ(page->blockPos, -1);
    EXPECT_EQ(page->doc, d.Doc());
    EXPECT_EQ(page->pageIndex, 2);
    // One seek to the separator, then separator, descriptor, table, code size.
    const std::vector<IoCall> &calls = d.Io().calls;
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, IoCall::Seek);
    EXPECT_EQ(calls[0].arg1, t.start2);
    EXPECT_EQ(calls[0].arg2, IoSeekStart);
    // The sizes follow the image's layout: separator 1, descriptor 9, local table 8 entries of 3
    // bytes, code size 1. The table's read depends on the descriptor's packed byte, so the order
    // cannot change.
    const int64_t reads[] = {1, 9, 24, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i + 1].kind, IoCall::Read);
        EXPECT_EQ(calls[i + 1].arg1, reads[i]);
    }
    // Both values come from the image, not the screen: width 6 instead of 8, and 3 bits from 0x82
    // (2 + 1) where the global table's 0x81 would give 2.
    EXPECT_EQ(TagValue(PageTags(page), TagImageWidth), 6);
    EXPECT_EQ(TagValue(PageTags(page), TagBitsPerSample), 3);
    EXPECT_EQ(KavGifPageClose(page), 0);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
}

class ModeTable : public testing::TestWithParam<int32_t> {};

// Only the low three bits decide: 8 & 7 is 0, so mode 8 reads, while 9 & 7 is 1, so mode 9 writes.
// The page still keeps the whole mode value, with the higher bit included.
TEST_P(ModeTable, LowThreeBitsChooseWriting) {
    const int32_t mode = GetParam();
    const bool write = (mode & 7) != 0;
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    GifPage *page = d.Open(1, mode);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageMode, static_cast<uint32_t>(mode));
    EXPECT_EQ(GifPageIsWrite(page), write);
    if (write) {
        // An existing page is written over in place; nothing is read or written yet.
        EXPECT_EQ(page->dataPos, PageStartOf(d.Doc(), 1));
        EXPECT_EQ(page->descriptorDone, 0);
        EXPECT_EQ(TagValue(PageTags(page), TagPhotometric), 0);  // a write page starts at white-is-zero
        EXPECT_EQ(d.Io().calls.size(), 0u);
    } else {
        EXPECT_GT(d.Io().Count(IoCall::Read), 0);
        EXPECT_EQ(page->dataPos, page->dataStart);
    }
    KavGifPageClose(page);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTable, testing::Values(0, 8, 1, 2, 3, 4, 5, 6, 7, 9));

struct NumberCase {
    int32_t page;
    int32_t mode;
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << "page " << c.page << ", mode " << c.mode; }

class RefusedPageNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(RefusedPageNumbers, NothingIsTouched) {
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    // A recognisable non-null value, never dereferenced, shows that a refusal does not write the
    // out pointer at all; starting from nullptr could not tell "untouched" from "set to null".
    GifPage *page = reinterpret_cast<GifPage *>(0x10);
    // A bad page number comes back as the code itself and is also kept as the last error. A seek
    // or read failure during the open returns -1 instead, with the code found only through
    // KavGifError.
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, GetParam().page, GetParam().mode), KavErrInvalidParameter);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrInvalidParameter);
    EXPECT_EQ(page, reinterpret_cast<GifPage *>(0x10));
    EXPECT_TRUE(PageListEmpty(d.Doc()));
    EXPECT_EQ(d.Io().calls.size(), 0u);
}

// The document has two pages: reading stops at 2, writing at the next new page, 3.
INSTANTIATE_TEST_SUITE_P(Numbers, RefusedPageNumbers,
                         testing::Values(NumberCase{0, 0}, NumberCase{-1, 0}, NumberCase{257, 0},
                                         NumberCase{3, 0}, NumberCase{0, 1}, NumberCase{257, 1},
                                         NumberCase{4, 1}, NumberCase{INT32_MIN, 1}));

TEST(PageOpen, DocumentWithoutFileIsRefused) {
    RecordedDocument rec;
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(rec.doc, &page, 1, 1), KavErrInvalidHandle);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(KavGifError(rec.doc), KavErrInvalidHandle);
}

TEST(PageOpen, NewestPageIsFirstAndCloseJoinsNeighbours) {
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    GifPage *a = d.Open(1, 0);
    GifPage *b = d.Open(2, 0);
    GifPage *c = d.Open(1, 1);
    // The list is a ring through this link in the document: the last page's next and the first
    // page's prev lead back to it, so no page has a null neighbour and an empty list needs no
    // special case.
    PageListLink *head = &d.Doc()->openPages;
    EXPECT_EQ(head->next, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, head);
    EXPECT_EQ(head->prev, a);
    EXPECT_EQ(a->prev, b);
    KavGifPageClose(b);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    // Document close closes the rest, the newest first.
    EXPECT_EQ(KavGifDocClose(d.Doc()), 0);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
}

enum class Fault { SeekFails, ReadFails, ShortRead };

// For reads, skip counts the open's transfers in their order: 0 is the separator, 1 the
// descriptor, 2 the colour table, 3 the code size.
struct OpenFailure {
    const char *name;
    Fault fault;
    int skip;      // which read (or seek) fails
    int32_t code;  // expected lastError
};

void PrintTo(const OpenFailure &c, std::ostream *os) { *os << c.name; }

class ReadPageOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(ReadPageOpenFailure, ReturnsMinusOneAndKeepsNothing) {
    const OpenFailure &f = GetParam();
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    if (f.fault == Fault::SeekFails) d.Io().Fail(IoCall::Seek, -4517, f.skip);
    if (f.fault == Fault::ReadFails) d.Io().Fail(IoCall::Read, -4546, f.skip);
    if (f.fault == Fault::ShortRead) d.Io().ShortRead(0, f.skip);
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, 2, 0), -1);
    EXPECT_EQ(KavGifError(d.Doc()), f.code);
    EXPECT_EQ(page, nullptr);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
    // filePos remembers where the file stands. After a failed seek or read that is no longer
    // known, so it must become -1; the check is left out for short reads.
    if (f.fault != Fault::ShortRead) {
        EXPECT_EQ(d.Doc()->filePos, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadPageOpenFailure,
    testing::Values(OpenFailure{"Positioning", Fault::SeekFails, 0, -4517},
                    OpenFailure{"SeparatorFails", Fault::ReadFails, 0, -4546},
                    OpenFailure{"SeparatorMissing", Fault::ShortRead, 0, -4415},
                    OpenFailure{"ShortDescriptor", Fault::ShortRead, 1, -4415},
                    OpenFailure{"DescriptorFails", Fault::ReadFails, 1, -4546},
                    OpenFailure{"ShortColourTable", Fault::ShortRead, 2, -4415},
                    OpenFailure{"ColourTableFails", Fault::ReadFails, 2, -4546},
                    OpenFailure{"CodeSizeMissing", Fault::ShortRead, 3, -4415}),
    [](const testing::TestParamInfo<OpenFailure> &i) { return std::string(i.param.name); });

TEST(PageOpen, ShortDescriptorReadAtTheEndOfATruncatedFile) {
    // The page index came from the whole file; the file then lost its tail.
    const TwoPages t = MakeTwoPages();
    PagedDocument d(t.gif);
    // Four bytes remain at the page's start: the separator and 3 of the descriptor's 9 bytes. The
    // separator read succeeds and the descriptor read comes up short.
    d.File().resize(static_cast<size_t>(t.start2 + 4));
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, 2, 0), -1);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrShortRead);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
}

// Tag data that lies in the document file, at the tag's value plus start.
class GetData : public testing::Test {
protected:
    GetData() : d(MakeTwoPages().gif) {
        page = d.Open(1, 0);
        list = MakeTagList();
        // For a tag flagged as in-file, the value is an offset into the document file, here 6, and
        // not the data itself.
        inFile = AddTag(list.get(), 33000, TagTypeLong, 6);
        TagSetFlags(inFile, TagFlagInFile);
        // Opening the page has already made file calls; they are dropped so that a test counts
        // only its own.
        d.Io().ClearCalls();
    }
    // The page is closed in the destructor's body because the members, among them the document it
    // belongs to, are destroyed only afterwards.
    ~GetData() override { KavGifPageClose(page); }

    PagedDocument d;
    GifPage *page = nullptr;
    TagListPtr list;
    Tag *inFile = nullptr;
};

TEST_F(GetData, HostPathReturnsTheHostsResult) {
    Tag *plain = AddTag(list.get(), 33001, TagTypeLong, 1234);
    int32_t value = 0;
    EXPECT_EQ(KavGifPageGetData(page, plain, 0, TagTypeLong, 1, &value), 0);
    EXPECT_EQ(value, 1234);
    // Past the tag's values: the host's own refusal comes back unchanged.
    const int hostResult = TagGetValues(plain, 3, TagTypeLong, 1, &value);
    ASSERT_NE(hostResult, 0);
    EXPECT_EQ(KavGifPageGetData(page, plain, 3, TagTypeLong, 1, &value), hostResult);
    EXPECT_EQ(d.Io().calls.size(), 0u);
}

TEST_F(GetData, InFileBytesAtTheOffsetPlusStart) {
    for (int32_t start : {0, 4}) {
        uint8_t buffer[10] = {};
        // The count is in bytes whatever the type: 10 with TagTypeShort fetches 10 bytes, not 20.
        // With start 4 the bytes are 10 to 19, and filePos ends at 20.
        EXPECT_EQ(KavGifPageGetData(page, inFile, start, TagTypeShort, 10, buffer), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10),
                  std::vector<uint8_t>(d.File().begin() + 6 + start, d.File().begin() + 16 + start));
        EXPECT_EQ(d.Doc()->filePos, 16 + start);
    }
}

TEST_F(GetData, FileNotThereIsASeekFailure) {
    // The seek answers 3 although offset 6 was asked for. An answer that is not negative still
    // counts as a failure when it differs from the wanted position.
    d.Io().Fail(IoCall::Seek, 3);  // the table answers another offset
    uint8_t buffer[4];
    EXPECT_EQ(KavGifPageGetData(page, inFile, 0, 0, 4, buffer), KavErrSeek);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrSeek);
    EXPECT_EQ(d.Doc()->filePos, -1);
}

TEST_F(GetData, ShortOrFailedReadsGiveTheirCodes) {
    std::vector<uint8_t> buffer(100);
    // The data now starts 10 bytes before the end of the file, so a request for 100 falls short,
    // while the later request for 4 would fit and fails only through the armed error.
    TagSetValue(inFile, static_cast<int32_t>(d.File().size()) - 10);
    EXPECT_EQ(KavGifPageGetData(page, inFile, 0, 0, 100, buffer.data()), KavErrShortRead);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrShortRead);
    d.Io().Fail(IoCall::Read, -4505);
    EXPECT_EQ(KavGifPageGetData(page, inFile, 0, 0, 4, buffer.data()), -4505);
    EXPECT_EQ(KavGifError(d.Doc()), -4505);
    EXPECT_EQ(d.Doc()->filePos, -1);
    EXPECT_EQ(KavGifPageGetData(page, inFile, 0, 0, -1, buffer.data()), KavErrInvalidParameter);
}

}  // namespace
