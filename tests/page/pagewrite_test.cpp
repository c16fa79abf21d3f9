// Write pages: where they start, the framing of their data, and what their
// close (or the document's close) puts into the file.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"

namespace {

void Describe(GifPage *page, int32_t bits, int32_t width, int32_t height) {
    SetPageTag(page, TagBitsPerSample, bits);
    SetPageTag(page, TagImageWidth, width);
    SetPageTag(page, TagImageLength, height);
    SetPageTag(page, TagPhotometric, 1);
}

// The sub-block sizes from `at` up to and including the terminator.
std::vector<int> SubBlocks(const std::vector<uint8_t> &f, size_t at) {
    std::vector<int> sizes;
    while (at < f.size()) {
        sizes.push_back(f[at]);
        if (f[at] == 0) break;
        at += f[at] + 1u;
    }
    return sizes;
}

struct FramingCase {
    const char *name;
    std::vector<uint32_t> calls;
    std::vector<int> blocks;  // then the terminator
};

void PrintTo(const FramingCase &c, std::ostream *os) { *os << c.name; }

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, EveryCallFramesItsOwnData) {
    const FramingCase &c = GetParam();
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Describe(page, 8, 4, 4);
    std::vector<uint8_t> all;
    for (uint32_t n : c.calls) {
        const std::vector<uint8_t> data = PatternBytes(n, static_cast<uint8_t>(all.size()));
        EXPECT_EQ(KavGifPageWrite(page, data.data(), n), static_cast<int>(n));
        all.insert(all.end(), data.begin(), data.end());
        // The data written so far ends where the file's belief stands.
        EXPECT_EQ(PageEndOf(d.Doc(), 1), static_cast<int32_t>(d.File().size()));
        EXPECT_EQ(page->dataPos, PageEndOf(d.Doc(), 1));
    }
    const int32_t dataStart = page->dataStart;
    EXPECT_EQ(dataStart, 13 + 768 + 10 + 1);
    KavGifPageClose(page);
    std::vector<int> blocks = c.blocks;
    blocks.push_back(0);
    EXPECT_EQ(SubBlocks(d.File(), static_cast<size_t>(dataStart)), blocks);
    EXPECT_EQ(d.File().back(), 0x3B);
    GifPage *back = d.Open(1, 0);
    EXPECT_EQ(ReadPage(back), all);
    KavGifPageClose(back);
}

INSTANTIATE_TEST_SUITE_P(Cases, Framing,
                         testing::Values(FramingCase{"SixHundred", {600}, {255, 255, 90}},
                                         FramingCase{"ThreeCallsOfHundred", {100, 100, 100}, {100, 100, 100}},
                                         FramingCase{"Exactly255", {255}, {255}},
                                         FramingCase{"Just256", {256}, {255, 1}},
                                         FramingCase{"ZeroThenSome", {0, 3, 0}, {3}},
                                         FramingCase{"Nothing", {0}, {}}),
                         [](const testing::TestParamInfo<FramingCase> &i) { return std::string(i.param.name); });

TEST(PageWrite, ZeroBytesFirstWriteOnlyPutsOutTheDescriptor) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Describe(page, 2, 4, 4);
    EXPECT_EQ(page->dataPos, 0);
    EXPECT_EQ(KavGifPageWrite(page, nullptr, 0), 0);
    EXPECT_EQ(page->descriptorDone, 1);
    EXPECT_EQ(d.Doc()->headerValid, 1);
    EXPECT_EQ(d.File().size(), 13u + 12u + 10u + 1u);
    EXPECT_EQ(PageEndOf(d.Doc(), 1), 36);
    // A second empty write writes nothing more.
    d.Io().ClearCalls();
    EXPECT_EQ(KavGifPageWrite(page, nullptr, 0), 0);
    EXPECT_EQ(d.Io().Count(IoCall::Write), 0);
    KavGifPageClose(page);
}

TEST(PageWrite, CreatedDocumentClosedWithoutPageClose) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Describe(page, 4, 3, 3);
    EXPECT_EQ(KavGifPageWrite(page, "abcdef", 6), 6);
    EXPECT_EQ(KavGifDocClose(d.Doc()), 0);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 1);
    EXPECT_EQ(d.Doc()->fileHandle, -1);
    const std::vector<uint8_t> &f = d.File();
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[f.size() - 2], 0x00);
    EXPECT_EQ(f[f.size() - 1], 0x3B);
    EXPECT_EQ(d.Rescan(), 1);
}

TEST(PageWrite, PagesFollowEachOtherOnTheTrailer) {
    PagedDocument d;
    std::vector<std::vector<uint8_t>> data;
    for (int k = 1; k <= 3; ++k) {
        GifPage *page = d.Open(k, 1);
        if (k == 1) {
            EXPECT_EQ(page->dataPos, 0);
        } else {
            EXPECT_EQ(page->dataPos, PageEndOf(d.Doc(), k - 1));
            EXPECT_EQ(PageStartOf(d.Doc(), k), PageEndOf(d.Doc(), k - 1));
        }
        Describe(page, k + 1, 5 * k, 3);
        data.push_back(PatternBytes(100u * k, static_cast<uint8_t>(k)));
        EXPECT_EQ(KavGifPageWrite(page, data.back().data(), static_cast<uint32_t>(data.back().size())),
                  static_cast<int>(100 * k));
        KavGifPageClose(page);
        // Every close leaves the file ending in the terminator and the trailer.
        EXPECT_EQ(d.File().back(), 0x3B);
        EXPECT_EQ(PageEndOf(d.Doc(), k), static_cast<int32_t>(d.File().size()) - 1);
        EXPECT_EQ(KavGifDocPageCount(d.Doc()), k);
    }
    ASSERT_EQ(d.Rescan(), 3);
    for (int k = 1; k <= 3; ++k) {
        GifPage *page = d.Open(k, 0);
        EXPECT_EQ(ReadPage(page, 77), data[static_cast<size_t>(k - 1)]) << k;
        KavGifPageClose(page);
    }
    // The logical screen grew to the widest page.
    EXPECT_EQ(d.File()[6], 15);
}

std::vector<uint8_t> ThreePages() {
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x81).ColorTable(4);
    for (int i = 0; i < 3; ++i) g.GraphicControl().SimpleImage(8, 8, PatternBytes(30, static_cast<uint8_t>(i)));
    g.Comment("after").Trailer();
    return g.Get();
}

TEST(PageWrite, LastPageOfAnOpenedFileIsRewrittenInPlace) {
    PagedDocument d(ThreePages());
    const int32_t start3 = PageStartOf(d.Doc(), 3);
    GifPage *page = d.Open(3, 1);
    EXPECT_EQ(page->dataPos, start3);
    Describe(page, 3, 6, 6);
    const std::vector<uint8_t> data = PatternBytes(400, 40);
    EXPECT_EQ(KavGifPageWrite(page, data.data(), 400), 400);
    KavGifPageClose(page);
    ASSERT_EQ(d.Rescan(), 3);
    EXPECT_EQ(PageStartOf(d.Doc(), 3), start3);
    for (int k = 1; k <= 3; ++k) {
        GifPage *p = d.Open(k, 0);
        EXPECT_EQ(ReadPage(p), k == 3 ? data : PatternBytes(30, static_cast<uint8_t>(k - 1))) << k;
        if (k == 3) {
            EXPECT_EQ(TagValue(PageTags(p), TagBitsPerSample), 3);
        }
        KavGifPageClose(p);
    }
}

TEST(PageWrite, PageAppendedToAnOpenedFile) {
    PagedDocument d(ThreePages());
    GifPage *page = d.Open(4, 1);
    EXPECT_EQ(page->dataPos, PageEndOf(d.Doc(), 3));
    Describe(page, 8, 9, 9);
    const std::vector<uint8_t> data = PatternBytes(10, 1);
    EXPECT_EQ(KavGifPageWrite(page, data.data(), 10), 10);
    KavGifPageClose(page);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 4);
    ASSERT_EQ(d.Rescan(), 4);
    GifPage *p4 = d.Open(4, 0);
    EXPECT_EQ(ReadPage(p4), data);
    EXPECT_EQ(TagValue(PageTags(p4), TagBitsPerSample), 8);
    KavGifPageClose(p4);
    GifPage *p1 = d.Open(1, 0);
    EXPECT_EQ(ReadPage(p1), PatternBytes(30, 0));
    KavGifPageClose(p1);
    // The header was rewritten with the screen grown to the new page.
    EXPECT_EQ(d.File()[6], 9);
    EXPECT_EQ(d.File()[3], '8');
    EXPECT_EQ(d.File()[4], '9');
}

// Pages opened for writing but given no data leave the file as it was.
class UnwrittenPage : public testing::TestWithParam<int> {};

TEST_P(UnwrittenPage, ClosesWithoutWritingAnything) {
    const int k = GetParam();
    PagedDocument d(ThreePages());
    const std::vector<uint8_t> before = d.File();
    GifPage *page = d.Open(k, 1);
    // Changed tags included: an image that never got data has nothing to finish.
    SetPageTag(page, TagImageWidth, 77);
    KavGifPageClose(page);
    EXPECT_EQ(d.Io().Count(IoCall::Write), 0);
    EXPECT_EQ(d.File(), before);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 3);
    EXPECT_EQ(d.Rescan(), 3);
}

INSTANTIATE_TEST_SUITE_P(Pages, UnwrittenPage, testing::Values(1, 2, 3, 4));

TEST(PageWrite, UnchangedWritePageOfAnOpenedFileWritesNothing) {
    PagedDocument d(ThreePages());
    const std::vector<uint8_t> before = d.File();
    GifPage *page = d.Open(3, 1);
    ClearChanged(page);
    KavGifPageClose(page);
    EXPECT_EQ(d.Io().calls.size(), 0u);
    EXPECT_EQ(d.File(), before);
}

TEST(PageWrite, EarlierPageOfAnOpenedFileIsNotWrittenOver) {
    PagedDocument d(ThreePages());
    const std::vector<uint8_t> before = d.File();
    for (int k : {1, 2}) {
        GifPage *page = d.Open(k, 1);
        Describe(page, 2, 8, 8);
        EXPECT_EQ(KavGifPageWrite(page, "abc", 3), KavErrNotGif);
        EXPECT_EQ(KavGifError(d.Doc()), KavErrNotGif);
        EXPECT_EQ(KavGifPageWrite(page, nullptr, 0), KavErrNotGif);
        EXPECT_EQ(page->descriptorDone, 0);
        KavGifPageClose(page);
    }
    EXPECT_EQ(d.Io().Count(IoCall::Write), 0);
    EXPECT_EQ(d.File(), before);
    EXPECT_EQ(d.Rescan(), 3);
}

TEST(PageWrite, EarlierPageOfACreatedFileIsNotWrittenOverEither) {
    PagedDocument d;
    for (int k = 1; k <= 2; ++k) {
        GifPage *page = d.Open(k, 1);
        Describe(page, 2, 8, 8);
        KavGifPageWrite(page, "abc", 3);
        KavGifPageClose(page);
    }
    const std::vector<uint8_t> before = d.File();
    GifPage *page = d.Open(1, 1);
    EXPECT_EQ(KavGifPageWrite(page, "abcdef", 6), KavErrNotGif);
    KavGifPageClose(page);
    EXPECT_EQ(d.File(), before);
    // The last page may be written again.
    page = d.Open(2, 1);
    Describe(page, 2, 8, 8);
    EXPECT_EQ(KavGifPageWrite(page, "abcdef", 6), 6);
    KavGifPageClose(page);
    EXPECT_EQ(d.Rescan(), 2);
}

TEST(PageWrite, UnwrittenPagesOfACreatedFileAreNotCounted) {
    PagedDocument d;
    GifPage *p1 = d.Open(1, 1);
    KavGifPageClose(p1);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 0);
    EXPECT_TRUE(d.File().empty());
    // Page 2 cannot come before page 1.
    GifPage *p2 = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &p2, 2, 1), KavErrInvalidParameter);

    p1 = d.Open(1, 1);
    Describe(p1, 1, 2, 2);
    KavGifPageWrite(p1, "x", 1);
    KavGifPageClose(p1);
    const std::vector<uint8_t> before = d.File();
    p2 = d.Open(2, 1);
    KavGifPageClose(p2);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 1);
    EXPECT_EQ(d.File(), before);
    EXPECT_EQ(d.Rescan(), 1);
}

// Page 1 of a new file with its data written, not closed yet; the size of
// the file so far.
size_t WrittenPageOne(PagedDocument &d, GifPage *&page) {
    page = d.Open(1, 1);
    Describe(page, 2, 4, 4);
    EXPECT_EQ(KavGifPageWrite(page, "abcd", 4), 4);
    d.Io().ClearCalls();
    return d.File().size();
}

TEST(PageWrite, NoTerminatorWhenThePageEndCannotBeReached) {
    PagedDocument d;
    GifPage *page = nullptr;
    const size_t dataEnd = WrittenPageOne(d, page);
    // The header rewrite seeks to 0; the seek back to the page's end fails.
    d.Io().Fail(IoCall::Seek, 7, 1);
    EXPECT_EQ(KavGifPageClose(page), KavErrSeek);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrSeek);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 0);
    ASSERT_FALSE(d.Io().calls.empty());
    EXPECT_EQ(d.Io().calls.back().kind, IoCall::Seek);
    EXPECT_EQ(d.Io().Count(IoCall::Write), 2);  // the header and its colour table only
    EXPECT_EQ(d.File().size(), dataEnd);
    EXPECT_EQ(d.Doc()->filePos, -1);
}

TEST(PageWrite, NoTrailerAfterAFailedTerminator) {
    PagedDocument d;
    GifPage *page = nullptr;
    const size_t dataEnd = WrittenPageOne(d, page);
    d.Io().Fail(IoCall::Write, -4509, 2);  // header, table, then the terminator
    EXPECT_EQ(KavGifPageClose(page), -4509);
    EXPECT_EQ(KavGifError(d.Doc()), -4509);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 0);
    EXPECT_EQ(d.Io().Count(IoCall::Write), 3);
    EXPECT_EQ(d.File().size(), dataEnd);
    EXPECT_EQ(PageEndOf(d.Doc(), 1), -1);
}

TEST(PageWrite, ReadPageTakesNoData) {
    PagedDocument d(ThreePages());
    const std::vector<uint8_t> before = d.File();
    GifPage *page = d.Open(3, 0);
    d.Io().ClearCalls();
    EXPECT_EQ(KavGifPageWrite(page, "abc", 3), -1);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrInvalidParameter);
    EXPECT_EQ(d.Io().calls.size(), 0u);
    KavGifPageClose(page);
    EXPECT_EQ(d.File(), before);
}

TEST(PageWrite, ResetOfAWritePageWritesItsDataAgain) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Describe(page, 2, 4, 4);
    KavGifPageWrite(page, PatternBytes(300).data(), 300);
    KavGifPageReset(page);
    const std::vector<uint8_t> data = PatternBytes(20, 9);
    EXPECT_EQ(KavGifPageWrite(page, data.data(), 20), 20);
    KavGifPageClose(page);
    ASSERT_EQ(d.Rescan(), 1);
    GifPage *back = d.Open(1, 0);
    EXPECT_EQ(ReadPage(back), data);
    KavGifPageClose(back);
}

// Page 2 of a new file whose page 1 was closed, with its data written, not
// closed yet; the file as page 1's close left it.
std::vector<uint8_t> WrittenPageTwo(PagedDocument &d, GifPage *&page) {
    GifPage *p1 = d.Open(1, 1);
    Describe(p1, 2, 4, 4);
    EXPECT_EQ(KavGifPageWrite(p1, "abcd", 4), 4);
    EXPECT_EQ(KavGifPageClose(p1), 0);
    const std::vector<uint8_t> before = d.File();
    page = d.Open(2, 1);
    Describe(page, 3, 5, 5);
    EXPECT_EQ(KavGifPageWrite(page, PatternBytes(300).data(), 300), 300);
    d.Io().ClearCalls();
    return before;
}

// What page 2's close does, failing at each of its steps: the first failure
// is the result (also in lastError); a page that cannot be finished leaves
// the file reading as it did before the page.
struct CloseFailure {
    const char *name;
    IoCall::Kind kind;
    int skip;
    int32_t code;
    bool pageKept;  // page 2 is in the file all the same
};

void PrintTo(const CloseFailure &c, std::ostream *os) { *os << c.name; }

class PageCloseFailures : public testing::TestWithParam<CloseFailure> {};

TEST_P(PageCloseFailures, FirstCodeIsTheResultAndThePagesBeforeStay) {
    const CloseFailure &c = GetParam();
    PagedDocument d;
    GifPage *page = nullptr;
    const std::vector<uint8_t> before = WrittenPageTwo(d, page);
    d.Io().Fail(c.kind, c.code, c.skip);
    EXPECT_EQ(KavGifPageClose(page), c.code);
    EXPECT_EQ(KavGifError(d.Doc()), c.code);
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), c.pageKept ? 2 : 1);
    ASSERT_EQ(d.Rescan(), c.pageKept ? 2 : 1);
    if (!c.pageKept) {
        // The bytes of page 1 and its trailer, as they were; the header's
        // screen may have grown.
        const std::vector<uint8_t> &f = d.File();
        ASSERT_GE(f.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin() + 13, before.end(), f.begin() + 13));
    }
    GifPage *p1 = d.Open(1, 0);
    EXPECT_EQ(ReadPage(p1), std::vector<uint8_t>({'a', 'b', 'c', 'd'}));
    KavGifPageClose(p1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PageCloseFailures,
    testing::Values(CloseFailure{"HeaderSeek", IoCall::Seek, 0, -4517, true},
                    CloseFailure{"Header", IoCall::Write, 0, -4509, true},
                    CloseFailure{"GlobalTable", IoCall::Write, 1, -4505, true},
                    CloseFailure{"SeekToThePageEnd", IoCall::Seek, 1, -4517, false},
                    CloseFailure{"Terminator", IoCall::Write, 2, -4509, false},
                    CloseFailure{"Trailer", IoCall::Write, 3, -4505, false},
                    CloseFailure{"SeekToThePageStart", IoCall::Seek, 2, -4517, false},
                    CloseFailure{"Separator", IoCall::Write, 4, -4509, false}),
    [](const testing::TestParamInfo<CloseFailure> &i) { return std::string(i.param.name); });

TEST(PageWrite, DocumentCloseReportsThePageItCouldNotFinishAndStillClosesTheFile) {
    PagedDocument d;
    GifPage *page = nullptr;
    WrittenPageTwo(d, page);
    d.Io().Fail(IoCall::Write, -4509, 2);  // the terminator
    d.Io().Fail(IoCall::Close, KavErrClose);
    EXPECT_EQ(KavGifDocClose(d.Doc()), -4509);
    EXPECT_EQ(d.Doc()->fileHandle, -1);
    EXPECT_EQ(d.Io().OpenHandles(), 0u);
    EXPECT_EQ(d.Rescan(), 1);
}

// A page appended to an existing file whose writing fails: a trailer ends
// the file where the page starts (put there first, over the comment behind
// the last image) until the page is finished, so the file still reads its
// pages, and the page is not finished at close unless a later write made
// the failure good.
struct AppendFailure {
    const char *name;
    int skip;         // which write of the first call fails
    bool retry;       // the host writes the same data again
};

void PrintTo(const AppendFailure &c, std::ostream *os) { *os << c.name; }

class AppendFailures : public testing::TestWithParam<AppendFailure> {};

TEST_P(AppendFailures, TheFileReadsAsBeforeUntilThePageIsWhole) {
    const AppendFailure &c = GetParam();
    PagedDocument d(ThreePages());
    // The comment behind the last image goes with any page appended there.
    const size_t end3 = static_cast<size_t>(PageEndOf(d.Doc(), 3));
    const std::vector<uint8_t> before(d.File().begin(), d.File().begin() + static_cast<long>(end3));
    GifPage *page = d.Open(4, 1);
    Describe(page, 2, 4, 4);
    const std::vector<uint8_t> data = PatternBytes(600, 4);
    d.Io().Fail(IoCall::Write, -4509, c.skip);
    EXPECT_LT(KavGifPageWrite(page, data.data(), 600), 0);
    EXPECT_EQ(KavGifError(d.Doc()), -4509);
    // Up to the end of page 3 the file is as it was, and a trailer follows
    // (the comment, when the trailer could not be written over it).
    const std::vector<uint8_t> f = d.File();
    ASSERT_GT(f.size(), end3);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), f.begin()));
    EXPECT_EQ(f[end3], c.skip == 0 ? 0x21 : 0x3B);
    {
        RecordedDocument reader;
        reader.io.files["a.gif"] = f;
        reader.SetName("a.gif");
        ASSERT_EQ(KavGifDocOpen(reader.doc), 0);
        EXPECT_EQ(KavGifDocPageCount(reader.doc), 3);
    }
    if (c.retry) {
        EXPECT_EQ(KavGifPageWrite(page, data.data(), 600), 600);
        EXPECT_EQ(KavGifPageClose(page), 0);
        ASSERT_EQ(d.Rescan(), 4);
        GifPage *back = d.Open(4, 0);
        EXPECT_EQ(ReadPage(back), data);
        KavGifPageClose(back);
    } else {
        EXPECT_EQ(KavGifPageClose(page), -4509);
        EXPECT_EQ(KavGifDocPageCount(d.Doc()), 3);
        ASSERT_EQ(d.Rescan(), 3);
    }
    for (int k = 1; k <= 3; ++k) {
        GifPage *p = d.Open(k, 0);
        EXPECT_EQ(ReadPage(p), PatternBytes(30, static_cast<uint8_t>(k - 1))) << k;
        KavGifPageClose(p);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AppendFailures,
    testing::Values(AppendFailure{"TrailerFirst", 0, false}, AppendFailure{"Descriptor", 1, false},
                    AppendFailure{"LocalTable", 2, false}, AppendFailure{"CodeSize", 3, true},
                    AppendFailure{"FirstLengthByte", 4, false}, AppendFailure{"Data", 5, true},
                    AppendFailure{"SecondData", 7, false}, AppendFailure{"ThirdData", 9, true}),
    [](const testing::TestParamInfo<AppendFailure> &i) { return std::string(i.param.name); });

// A GIF of n one-byte images.
std::vector<uint8_t> ManyImages(int n) {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0x80).ColorTable(2);
    for (int i = 0; i < n; ++i) g.SimpleImage(1, 1, {static_cast<uint8_t>(i)});
    g.Trailer();
    return g.Get();
}

TEST(PageWrite, NoPageOfAStreamLongerThanTheIndexOpensForWriting) {
    PagedDocument d(ManyImages(300));
    const std::vector<uint8_t> before = d.File();
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 256);
    for (int k : {1, 255, 256}) {
        GifPage *page = reinterpret_cast<GifPage *>(1);
        EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, k, 1), KavErrNotGif) << k;
        EXPECT_EQ(KavGifError(d.Doc()), KavErrNotGif);
        EXPECT_EQ(page, reinterpret_cast<GifPage *>(1));
    }
    EXPECT_EQ(d.Io().Count(IoCall::Write), 0);
    // Reading the indexed images stays as it was.
    GifPage *last = d.Open(256, 0);
    EXPECT_EQ(ReadPage(last), std::vector<uint8_t>{255});
    KavGifPageClose(last);
    EXPECT_EQ(KavGifDocClose(d.Doc()), 0);
    EXPECT_EQ(d.File(), before);
}

TEST(PageWrite, AStreamThatFillsTheIndexExactlyStaysWritable) {
    PagedDocument d(ManyImages(256));
    GifPage *page = d.Open(256, 1);
    Describe(page, 2, 1, 1);
    EXPECT_EQ(KavGifPageWrite(page, "z", 1), 1);
    EXPECT_EQ(KavGifPageClose(page), 0);
    EXPECT_EQ(d.Rescan(), 256);
}

}  // namespace
