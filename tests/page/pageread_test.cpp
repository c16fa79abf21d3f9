// Reading a page's LZW bytes without the sub-block framing.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"

namespace {

// One image whose data is split into sub-blocks of the given sizes; a
// second image after it with other data.
struct Chains {
    // data1 and data2 hold the image bytes alone, without length bytes, code size or terminator,
    // which is what a complete read of page 1 or page 2 must return.
    std::vector<uint8_t> gif;
    std::vector<uint8_t> data1;
    std::vector<uint8_t> data2;
};

// The amount of data follows from the block sizes: {255, 255, 90} gives 600 bytes. The two pages
// get different patterns, so bytes taken from the wrong page show up in a comparison.
Chains MakeChains(const std::vector<int> &blocks1, const std::vector<int> &blocks2 = {7, 7}) {
    Chains c;
    c.data1 = PatternBytes(static_cast<size_t>(std::accumulate(blocks1.begin(), blocks1.end(), 0)), 1);
    c.data2 = PatternBytes(static_cast<size_t>(std::accumulate(blocks2.begin(), blocks2.end(), 0)), 100);
    GifBuilder g;
    g.Header("GIF87a", 4, 4, 0x80).ColorTable(2);
    g.Descriptor(0, 0, 4, 4, 0).Data(2, c.data1, blocks1);
    g.Descriptor(0, 0, 4, 4, 0).Data(2, c.data2, blocks2).Trailer();
    c.gif = g.Get();
    return c;
}

// from + n must not exceed v.size(); there is no check, and the iterators would run past the end.
std::vector<uint8_t> Slice(const std::vector<uint8_t> &v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

// A call that finds fewer bytes than asked for is no error: 10 bytes come as 4, 4 and 2. Only the
// next call, which finds nothing at all, returns -1 and sets the page end code.
TEST(PageRead, TenBytesReadFourAtATime) {
    const Chains c = MakeChains({10});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    uint8_t buffer[4];
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Slice(c.data1, 0, 4));
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Slice(c.data1, 4, 4));
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), 2);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 2), Slice(c.data1, 8, 2));
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), -1);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrPageEnd);
    KavGifPageClose(page);
}

TEST(PageRead, OneLargeCallReturnsWhatThePageHas) {
    const Chains c = MakeChains({10});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    std::vector<uint8_t> buffer(100);
    EXPECT_EQ(KavGifPageRead(page, buffer.data(), 100), 10);
    EXPECT_EQ(Slice(buffer, 0, 10), c.data1);
    KavGifPageClose(page);
}

// The call asks for more than the page has, so it goes on after the third sub-block and meets the
// terminator. The seven reads cover 604 bytes: 600 of data and four length bytes.
TEST(PageRead, ThreeSubBlocksInOneCallWithOneTransferPerLengthAndBlock) {
    const Chains c = MakeChains({255, 255, 90});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    // Cleared after the open, whose own reads of separator, descriptor and code size would
    // otherwise come first in the list.
    d.Io().ClearCalls();
    std::vector<uint8_t> buffer(1000);
    EXPECT_EQ(KavGifPageRead(page, buffer.data(), 1000), 600);
    EXPECT_EQ(Slice(buffer, 0, 600), c.data1);
    // Three length bytes and their blocks, and the terminator's length byte;
    // the page stood on its first sub-block, so no seek.
    const int64_t sizes[] = {1, 255, 1, 255, 1, 90, 1};
    ASSERT_EQ(d.Io().calls.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(d.Io().calls[i].kind, IoCall::Read);
        EXPECT_EQ(d.Io().calls[i].arg1, sizes[i]);
    }
    // The terminator counts as read too, so the page's position is the page end kept by the
    // document and not the terminator's offset.
    EXPECT_EQ(page->dataPos, PageEndOf(d.Doc(), 1));
    KavGifPageClose(page);
}

// A sub-block that fits in what the host still asks for is read straight
// into the host's buffer (the page's own block is not touched); one that
// does not fit is read into the block and held, with the same file calls.
TEST(PageRead, SubBlocksThatFitGoStraightToTheHostsBuffer) {
    const Chains c = MakeChains({5, 8});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    // The fill value makes a write to the page's block visible: if the first sub-block passed
    // through it, block[0] would hold data instead of 0xEE.
    std::memset(page->block, 0xEE, sizeof page->block);
    d.Io().ClearCalls();
    uint8_t buffer[16] = {};
    EXPECT_EQ(KavGifPageRead(page, buffer, 5), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), Slice(c.data1, 0, 5));
    EXPECT_EQ(page->blockLen, -1);
    EXPECT_EQ(page->block[0], 0xEE) << "the fitting sub-block went through the page's block";
    EXPECT_EQ(KavGifPageRead(page, buffer, 3), 3);  // 8 bytes do not fit in 3
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), Slice(c.data1, 5, 3));
    // The whole sub-block of 8 is held although only 3 bytes were asked for; blockPos counts the
    // bytes already given out, so 8 - 3 = 5 remain for the next call.
    EXPECT_EQ(page->blockLen, 8);
    EXPECT_EQ(page->blockPos, 3);
    EXPECT_EQ(std::vector<uint8_t>(page->block, page->block + 8), Slice(c.data1, 5, 8));
    // The 5 held bytes come from memory. As 11 more are still wanted, the call reads one more
    // length byte, the terminator, which is the last transfer in the list below.
    EXPECT_EQ(KavGifPageRead(page, buffer, 16), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), Slice(c.data1, 8, 5));
    const int64_t sizes[] = {1, 5, 1, 8, 1};
    ASSERT_EQ(d.Io().calls.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d.Io().calls[i].kind, IoCall::Read);
        EXPECT_EQ(d.Io().calls[i].arg1, sizes[i]);
    }
    KavGifPageClose(page);
}

// A held sub-block is given up as soon as its last byte is handed out: 2 and then 4 bytes use up
// the 6, and both fields return to -1. Left at 6 of 6, they would describe a block with nothing in
// it.
TEST(PageRead, ExactFitLeavesNothingHeld) {
    const Chains c = MakeChains({6, 5});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    uint8_t buffer[16];
    EXPECT_EQ(KavGifPageRead(page, buffer, 2), 2);
    EXPECT_EQ(page->blockLen, 6);
    EXPECT_EQ(page->blockPos, 2);
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), 4);
    EXPECT_EQ(page->blockLen, -1);
    EXPECT_EQ(page->blockPos, -1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Slice(c.data1, 2, 4));
    // A call across the boundary takes the rest of one block and part of the next.
    EXPECT_EQ(KavGifPageRead(page, buffer, 3), 3);
    // Offset 6 is the first byte of the second sub-block, since the two calls before took 2 + 4
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), Slice(c.data1, 6, 3));
    KavGifPageClose(page);
}

// A count of zero or less returns 0 before anything else happens: no file call, and no page end
// error even when the data is used up. A negative count is not an error here, unlike in
// KavGifPageGetData.
TEST(PageRead, ZeroBytesTouchNothingEvenAtTheEnd) {
    const Chains c = MakeChains({10});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    d.Io().ClearCalls();
    uint8_t buffer[1];
    EXPECT_EQ(KavGifPageRead(page, buffer, 0), 0);
    EXPECT_EQ(KavGifPageRead(page, buffer, -5), 0);
    EXPECT_EQ(d.Io().calls.size(), 0u);
    EXPECT_EQ(ReadPage(page), c.data1);
    // The error is cleared by hand so that the check below can tell whether the zero-byte call set
    // one of its own.
    d.Doc()->lastError = 0;
    EXPECT_EQ(KavGifPageRead(page, buffer, 0), 0);
    EXPECT_EQ(KavGifError(d.Doc()), 0);
    KavGifPageClose(page);
}

// Reset must restore both the position and the block state. If only the position went back, the
// read after a reset inside a block would first hand out the rest of the old one, here 15 of 20
// bytes.
TEST(PageRead, ResetStartsAgainAfterTheEndAndInsideABlock) {
    const Chains c = MakeChains({20, 30});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    EXPECT_EQ(ReadPage(page, 7), c.data1);
    EXPECT_EQ(KavGifPageReset(page), 0);
    EXPECT_EQ(ReadPage(page, 64), c.data1);
    // A reset inside a held sub-block drops it: the next read starts over.
    uint8_t buffer[5];
    EXPECT_EQ(KavGifPageReset(page), 0);
    EXPECT_EQ(KavGifPageRead(page, buffer, 5), 5);
    EXPECT_EQ(KavGifPageReset(page), 0);
    EXPECT_EQ(page->blockLen, -1);
    EXPECT_EQ(ReadPage(page, 11), c.data1);
    KavGifPageClose(page);
}

// Both pages share one file position, so each must keep its own place and its own held sub-block,
// and must not rely on where the other left the file.
TEST(PageRead, PagesOfOneDocumentReadInTurns) {
    const Chains c = MakeChains({9, 9, 9}, {5, 200, 3});
    PagedDocument d(c.gif);
    GifPage *p1 = d.Open(1, 0);
    GifPage *p2 = d.Open(2, 0);
    std::vector<uint8_t> got1, got2;
    uint8_t buffer[6];
    for (;;) {
        const int a = KavGifPageRead(p1, buffer, 6);
        if (a > 0) got1.insert(got1.end(), buffer, buffer + a);
        const int b = KavGifPageRead(p2, buffer, 6);
        if (b > 0) got2.insert(got2.end(), buffer, buffer + b);
        // The pages end at different times: 27 bytes take 5 calls of 6, 208 bytes take 35. The
        // loop runs until both have ended, so page 1 is asked again many times after its end and
        // must go on giving no data.
        if (a <= 0 && b <= 0) break;
    }
    EXPECT_EQ(got1, c.data1);
    EXPECT_EQ(got2, c.data2);
    KavGifPageClose(p1);
    KavGifPageClose(p2);
}

TEST(PageRead, WritePageHasNothingToRead) {
    const Chains c = MakeChains({10});
    PagedDocument d(c.gif);
    // Two pages exist, so mode 1 opens the second for overwriting. Its old data is in the file,
    // but a write page refuses to read it and makes no file call.
    GifPage *page = d.Open(2, 1);
    uint8_t buffer[4];
    EXPECT_EQ(KavGifPageRead(page, buffer, 4), -1);
    EXPECT_EQ(KavGifError(d.Doc()), KavErrInvalidParameter);
    EXPECT_EQ(d.Io().calls.size(), 0u);
    KavGifPageClose(page);
}

// skip counts from the moment the failure is armed, after both pages are open. For reads, 0 is
// page 2's first length byte and 1 is the block behind it.
struct ReadFailure {
    const char *name;
    IoCall::Kind kind;
    int skip;
    bool shortRead;
    int32_t code;
    int32_t filePos;  // expected afterwards; 0: not checked
};

void PrintTo(const ReadFailure &c, std::ostream *os) { *os << c.name; }

class PageReadFailure : public testing::TestWithParam<ReadFailure> {};

TEST_P(PageReadFailure, MinusOneWithTheCode) {
    const ReadFailure &f = GetParam();
    const Chains c = MakeChains({10, 10});
    PagedDocument d(c.gif);
    GifPage *p2 = d.Open(2, 0);
    GifPage *page = d.Open(1, 0);  // the file now stands on page 1's data, so page 2 must seek
    (void)page;
    // A short read ignores kind, as it can only concern reads. The failing seek answers 1, a wrong
    // position and not an error code, and the call reports it as -4517.
    if (f.shortRead) d.Io().ShortRead(0, f.skip);
    else d.Io().Fail(f.kind, f.kind == IoCall::Seek ? 1 : -4546, f.skip);
    std::vector<uint8_t> buffer(20);
    EXPECT_EQ(KavGifPageRead(p2, buffer.data(), 20), -1);
    EXPECT_EQ(KavGifError(d.Doc()), f.code);
    if (f.filePos) {
        EXPECT_EQ(d.Doc()->filePos, f.filePos);
    }
    // Closing the document also closes both pages, so they need no calls of their own.
    KavGifDocClose(d.Doc());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageReadFailure,
    testing::Values(ReadFailure{"Positioning", IoCall::Seek, 0, false, -4517, -1},
                    ReadFailure{"LengthByteFails", IoCall::Read, 0, false, -4546, -1},
                    ReadFailure{"LengthByteMissing", IoCall::Read, 0, true, -4415, 0},
                    ReadFailure{"BlockFails", IoCall::Read, 1, false, -4546, -1},
                    ReadFailure{"BlockShort", IoCall::Read, 1, true, -4415, 0}),
    [](const testing::TestParamInfo<ReadFailure> &i) { return std::string(i.param.name); });

// The first sub-block of 4 fits in the 8 wanted and goes straight into the buffer before the third
// read fails. The result is still -1 and not 4, so a caller is not told how much of its buffer was
// filled.
TEST(PageRead, BytesBeforeAFailureStayButTheCallFails) {
    const Chains c = MakeChains({4, 4});
    PagedDocument d(c.gif);
    GifPage *page = d.Open(1, 0);
    d.Io().Fail(IoCall::Read, -4546, 2);  // the second length byte
    std::vector<uint8_t> buffer(8, 0xEE);
    EXPECT_EQ(KavGifPageRead(page, buffer.data(), 8), -1);
    EXPECT_EQ(Slice(buffer, 0, 4), Slice(c.data1, 0, 4));
    KavGifPageClose(page);
}

}  // namespace
