// The GIF writer: header, colour tables and descriptors of written pages,
// the growing screen, the limits of the format, and failed writes.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "gif/writer.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"

namespace {

// The defaults give an 8-bit page of 10 x 20 whose colours come from the map (photometric 3). The
// tests fill this by position, so moving a field would change what Image{2, 4, 4, 1, {}} means.
struct Image {
    int32_t bits = 8;
    int32_t width = 10;
    int32_t height = 20;
    int32_t photometric = 3;
    std::vector<uint16_t> colorMap;
};

// Has to run before the page's first KavGifPageWrite, even one of no bytes, since that call checks
// these values and writes the descriptor, colour table and code size from them.
void Describe(GifPage *page, const Image &image) {
    SetPageTag(page, TagBitsPerSample, image.bits);
    SetPageTag(page, TagImageWidth, image.width);
    SetPageTag(page, TagImageLength, image.height);
    SetPageTag(page, TagPhotometric, image.photometric);
    SetColorMap(page, image.colorMap);
}

// 256 distinct colours, each 16-bit value with junk in its low byte.
std::vector<uint16_t> FullColorMap() {
    // The map is planar: 256 reds, then 256 greens, then 256 blues, while a GIF table stores the
    // three bytes of each colour together.
    std::vector<uint16_t> map(768);
    for (int k = 0; k < 256; ++k) {
        // For k = 2 the three values are 0x027F, 0xFD01 and 0x57FF, which must come out as 02 FD
        // 57. The low bytes differ so that rounding, or taking the wrong half, would show up.
        map[static_cast<size_t>(k)] = static_cast<uint16_t>((k << 8) | 0x7F);
        map[static_cast<size_t>(256 + k)] = static_cast<uint16_t>(((255 - k) << 8) | 0x01);
        map[static_cast<size_t>(512 + k)] = static_cast<uint16_t>(((k ^ 0x55) << 8) | 0xFF);
    }
    return map;
}

// The colours of FullColorMap as the file holds them, high bytes only and interleaved. Both
// functions must use the same three formulas, or the byte comparison fails.
std::vector<uint8_t> FullTable() {
    std::vector<uint8_t> rgb;
    for (int k = 0; k < 256; ++k) {
        rgb.push_back(static_cast<uint8_t>(k));
        rgb.push_back(static_cast<uint8_t>(255 - k));
        rgb.push_back(static_cast<uint8_t>(k ^ 0x55));
    }
    return rgb;
}

// Sizes in call order, so a test can pin down how the output is split into writes and not just the
// resulting bytes. Calls made before the last ClearCalls are not seen.
std::vector<int64_t> WriteSizes(const RecordingIo &io) {
    std::vector<int64_t> sizes;
    for (const IoCall &c : io.calls) {
        if (c.kind == IoCall::Write) sizes.push_back(c.arg1);
    }
    return sizes;
}

TEST(Writer, OnePageOfANewDocumentIs1798BytesExactly) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Image image;
    image.colorMap = FullColorMap();
    Describe(page, image);
    // 1000 bytes make sub-blocks of 255, 255, 255 and 235. The writer stores the bytes as given,
    // so a pattern that is not real image data will do.
    const std::vector<uint8_t> data = PatternBytes(1000, 3);
    EXPECT_EQ(KavGifPageWrite(page, data.data(), 1000), 1000);
    EXPECT_EQ(KavGifPageClose(page), 0);

    GifBuilder expected;
    // 0xF7 is the global table flag 0x80, colour resolution 8 - 1 = 7 in bits 4 to 6, and table
    // size 7, meaning 2^(7+1) = 256 entries.
    expected.Header("GIF87a", 10, 20, 0xF7).ColorTable(256, FullTable());
    expected.Descriptor(0, 0, 10, 20, 0x00).Data(8, data, {255, 255, 255, 235}).Trailer();
    // 13 header + 768 table + 10 separator and descriptor + 1 code size + 1004 sub-blocks with
    // their length bytes + 1 terminator + 1 trailer = 1798.
    ASSERT_EQ(expected.Size(), 1798u);
    EXPECT_EQ(d.File(), expected.Get());
    EXPECT_EQ(KavGifDocPageCount(d.Doc()), 1);
    // Each group one write; at close the header again, terminator, trailer.
    const std::vector<int64_t> sizes = {13, 768, 1, 9, 1, 1, 255, 1, 255, 1, 255, 1, 235, 13, 768, 1, 1};
    // These add up to 2579, which is 781 more than the file: the 13 + 768 bytes rewritten at close
    // land on the old ones and do not lengthen it.
    EXPECT_EQ(WriteSizes(d.Io()), sizes);
    EXPECT_EQ(d.Rescan(), 1);
}

TEST(Writer, OneBitBlackIsZeroPage) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    Describe(page, Image{1, 3, 3, 1, {}});
    EXPECT_EQ(KavGifPageWrite(page, "ab", 2), 2);
    KavGifPageClose(page);
    const std::vector<uint8_t> &f = d.File();
    // 13 header, 6 table, 10 separator and descriptor and 1 code size byte make 30, so every index
    // used below exists.
    ASSERT_GE(f.size(), 30u);
    // Table flag set, colour resolution 1 - 1 = 0 and size 0, which means two entries.
    EXPECT_EQ(f[10], 0x80);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 13, f.begin() + 19), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(f[19], 0x2C);
    EXPECT_EQ(f[28], 0x00);  // no local table
    EXPECT_EQ(f[29], 2);     // code size of a 1-bit image
}

struct PaletteCase {
    const char *name;
    int bits;
    int32_t photometric;
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> expected;  // the first 3 x 2^bits bytes; the rest of the area is black
};

// Lets a failing case print its name; without it googletest would dump the raw bytes of the
// struct.
void PrintTo(const PaletteCase &c, std::ostream *os) { *os << c.name; }

// Each level is repeated for red, green and blue: Grey({0, 17}) is 0, 0, 0, 17, 17, 17.
std::vector<uint8_t> Grey(std::initializer_list<int> levels) {
    std::vector<uint8_t> out;
    for (int v : levels) out.insert(out.end(), 3, static_cast<uint8_t>(v));
    return out;
}

std::vector<PaletteCase> PaletteCases() {
    // 16 entries of three bytes for a 4-bit page. The twelve map values fill only the first four,
    // and the other 36 bytes stay black.
    std::vector<uint8_t> twelveValues(48, 0);
    const std::vector<uint16_t> map12 = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000,
                                         0x7000, 0x8000, 0x9000, 0xA000, 0xB000, 0xFFFF};
    // Four entries of m = 4: red 0x10.., green 0x50.., blue 0x90..
    for (int k = 0; k < 4; ++k) {
        // The plane length comes from the number of values, 12 / 3 = 4, not from the 16 entries
        // that 4 bits allow. Entry 0 is therefore 10 50 90 and entry 3 is 40 80 FF.
        twelveValues[static_cast<size_t>(3 * k)] = static_cast<uint8_t>(map12[static_cast<size_t>(k)] >> 8);
        twelveValues[static_cast<size_t>(3 * k + 1)] = static_cast<uint8_t>(map12[static_cast<size_t>(4 + k)] >> 8);
        twelveValues[static_cast<size_t>(3 * k + 2)] = static_cast<uint8_t>(map12[static_cast<size_t>(8 + k)] >> 8);
    }
    // Grey ramps step by 255 / (2^bits - 1), so 17 for four bits and 85 for two, and photometric 0
    // runs them downwards. A map turns the whole table black if its count is no multiple of three
    // (47) or exceeds 768 (771 = 3 x 257).
    return {
        {"OneBitBlackIsZero", 1, 1, {}, Grey({0, 255})},
        {"OneBitWhiteIsZero", 1, 0, {}, Grey({255, 0})},
        {"FourBitGreyRamp", 4, 1, {}, Grey({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255})},
        {"TwoBitInvertedRamp", 2, 0, {}, Grey({255, 170, 85, 0})},
        {"PaletteOfTwelveValues", 4, 3, map12, twelveValues},
        {"FortySevenValuesAreBlack", 4, 3, std::vector<uint16_t>(47, 0xFFFF), std::vector<uint8_t>(48, 0)},
        {"PhotometricTwoIsBlack", 3, 2, std::vector<uint16_t>(24, 0xFFFF), std::vector<uint8_t>(24, 0)},
        {"OverlongMapIsBlack", 8, 3, std::vector<uint16_t>(771, 0xFFFF), std::vector<uint8_t>(768, 0)},
    };
}

class Palettes : public testing::TestWithParam<PaletteCase> {};

TEST_P(Palettes, BuiltAsTheRulesSay) {
    const PaletteCase &c = GetParam();
    TagListPtr list = MakeTagList();
    // The tag is added even when the case has no map, so the grey cases hand GifBuildPalette a tag
    // without values.
    Tag *map = AddTag(list.get(), TagColorMap, TagTypeShort);
    if (!c.colorMap.empty()) {
        ASSERT_EQ(TagSetValues(map, 0, TagTypeShort, static_cast<int>(c.colorMap.size()), c.colorMap.data()), 0);
    }
    uint8_t area[ColorTableAreaSize];
    // Junk that differs from the expected black, so any byte of the area that GifBuildPalette
    // leaves unwritten fails the comparison.
    std::memset(area, 0xCC, sizeof area);
    GifBuildPalette(area, c.bits, c.photometric, map);
    std::vector<uint8_t> expected = c.expected;
    expected.resize(ColorTableAreaSize, 0);
    EXPECT_EQ(std::vector<uint8_t>(area, area + ColorTableAreaSize), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Palettes, testing::ValuesIn(PaletteCases()),
                         [](const testing::TestParamInfo<PaletteCase> &i) { return std::string(i.param.name); });

// Page 1 of 8 bits closed; page 2 opened for writing.
struct SecondPage {
    PagedDocument d;
    GifPage *page = nullptr;
    // Page 1 gets a grey table of 256 entries by default. The page opened here is not closed by
    // this struct, so each test has to close it.
    explicit SecondPage(Image first = Image{8, 10, 20, 1, {}}) {
        GifPage *p1 = d.Open(1, 1);
        Describe(p1, first);
        EXPECT_EQ(KavGifPageWrite(p1, "xyz", 3), 3);
        KavGifPageClose(p1);
        page = d.Open(2, 1);
        // Drops the calls made for page 1, so that the sizes a test reads belong to page 2 alone.
        d.Io().ClearCalls();
    }
};

TEST(Writer, SecondPageOfFourBitsHasALocalTable) {
    SecondPage s;
    Describe(s.page, Image{4, 5, 6, 1, {}});
    const int32_t start = PageStartOf(s.d.Doc(), 2);
    // Page 2 starts where page 1 ends, which is the place of the trailer.
    EXPECT_EQ(start, PageEndOf(s.d.Doc(), 1));
    // An empty write still performs the descriptor step, which allows a look at the file before
    // any image data.
    EXPECT_EQ(KavGifPageWrite(s.page, nullptr, 0), 0);
    // Everything but the separator: the trailer of page 1 stays in its
    // place until the page is finished.
    EXPECT_EQ(WriteSizes(s.d.Io()), (std::vector<int64_t>{9, 48, 1}));
    const std::vector<uint8_t> &f = s.d.File();
    const size_t at = static_cast<size_t>(start);
    // 1 trailer byte, 9 descriptor, 48 table and 1 code size make 59, which is also why dataStart
    // is start + 59 below.
    ASSERT_GE(f.size(), at + 59);
    EXPECT_EQ(f[at], 0x3B);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(at) + 1, f.begin() + static_cast<long>(at) + 10),
              (std::vector<uint8_t>{0, 0, 0, 0, 5, 0, 6, 0, 0x83}));
    const std::vector<uint8_t> ramp =
        Grey({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255});
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(at) + 10, f.begin() + static_cast<long>(at) + 58),
              ramp);
    EXPECT_EQ(f[at + 58], 4);
    EXPECT_EQ(s.page->dataStart, start + 59);
    EXPECT_EQ(s.page->descriptorDone, 1);
    // Closing it: colour resolution of the 4-bit page, table size of page 1.
    KavGifPageClose(s.page);
    // Only closing turns the trailer byte into the image separator. Until then a reader of the
    // file finds a complete one-page stream.
    EXPECT_EQ(s.d.File()[at], 0x2C);
    // 0x80 for the global table, (4 - 1) << 4 = 0x30 for the resolution and 7 for the 256 entries
    // of page 1. The copy in the document must agree with the file.
    EXPECT_EQ(s.d.File()[10], 0xB7);
    EXPECT_EQ(s.d.Doc()->header[10], 0xB7);
    EXPECT_EQ(s.d.Rescan(), 2);
}

struct ScreenCase {
    int32_t w1, h1, w2, h2, w, h;
};

void PrintTo(const ScreenCase &c, std::ostream *os) {
    *os << c.w1 << "x" << c.h1 << " then " << c.w2 << "x" << c.h2 << " gives " << c.w << "x" << c.h;
}

class Screens : public testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, GrowNeverShrink) {
    const ScreenCase &c = GetParam();
    SecondPage s(Image{8, c.w1, c.h1, 1, {}});
    Describe(s.page, Image{8, c.w2, c.h2, 1, {}});
    EXPECT_EQ(KavGifPageWrite(s.page, "q", 1), 1);
    KavGifPageClose(s.page);
    const std::vector<uint8_t> &f = s.d.File();
    // The screen size is stored low byte first: 40000 is 0x9C40, so the bytes are 40 9C.
    EXPECT_EQ(f[6] | (f[7] << 8), c.w);
    EXPECT_EQ(f[8] | (f[9] << 8), c.h);
}

// Width and height grow separately: 10 x 20 then 30 x 5 gives 30 x 20. The sizes above 32767 catch
// a signed 16-bit comparison, where 40000 would become -25536 and lose to 30000.
INSTANTIATE_TEST_SUITE_P(Cases, Screens,
                         testing::Values(ScreenCase{10, 20, 30, 5, 30, 20}, ScreenCase{10, 20, 3, 4, 10, 20},
                                         ScreenCase{40000, 3, 30000, 3, 40000, 3},
                                         ScreenCase{30000, 3, 40000, 3, 40000, 3},
                                         ScreenCase{5, 40000, 5, 65535, 5, 65535}));

// One bad value on an otherwise valid page. For the colour map, value is the number of map entries
// and not an entry itself.
struct LimitCase {
    const char *name;
    int tag;
    int32_t value;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class Limits : public testing::TestWithParam<LimitCase> {};

// Refused before anything is written, on the first page as on a later one.
TEST_P(Limits, RefusedBeforeAnythingIsWritten) {
    const LimitCase &c = GetParam();
    for (int pageNumber : {1, 2}) {
        PagedDocument d;
        if (pageNumber == 2) {
            GifPage *p1 = d.Open(1, 1);
            Describe(p1, Image{2, 4, 4, 1, {}});
            KavGifPageWrite(p1, "ab", 2);
            KavGifPageClose(p1);
        }
        const std::vector<uint8_t> before = d.File();
        GifPage *page = d.Open(pageNumber, 1);
        // Photometric 3 matters here, because the length of the map is only checked when the page
        // uses it.
        Describe(page, Image{8, 4, 4, 3, FullColorMap()});
        if (c.tag == TagColorMap) SetColorMap(page, std::vector<uint16_t>(static_cast<size_t>(c.value), 0));
        else SetPageTag(page, c.tag, c.value);
        d.Io().ClearCalls();
        EXPECT_EQ(KavGifPageWrite(page, "data", 4), KavErrNotGif) << "page " << pageNumber;
        EXPECT_EQ(KavGifError(d.Doc()), KavErrNotGif);
        EXPECT_EQ(d.Io().Count(IoCall::Write), 0);
        EXPECT_EQ(page->descriptorDone, 0);
        // Refusing page 1 leaves no valid header, while refusing page 2 must not invalidate the
        // one already written.
        EXPECT_EQ(d.Doc()->headerValid, pageNumber == 1 ? 0 : 1);
        KavGifPageClose(page);
        // Closing a refused page must neither write a terminator or trailer nor add to the page
        // count.
        EXPECT_EQ(d.File(), before);
        EXPECT_EQ(KavGifDocPageCount(d.Doc()), pageNumber - 1);
    }
}

// The size and position fields of a GIF have 16 bits, so 65536 is the first value that does not
// fit; 65535 is accepted in the Screens cases.
INSTANTIATE_TEST_SUITE_P(Cases, Limits,
                         testing::Values(LimitCase{"BitsZero", 258, 0}, LimitCase{"BitsNine", 258, 9},
                                         LimitCase{"BitsNegative", 258, -1},
                                         LimitCase{"Width65536", 256, 65536},
                                         LimitCase{"HeightNegative", 257, -1},
                                         LimitCase{"Left70000", 286, 70000},
                                         LimitCase{"Top65536", 287, 65536},
                                         LimitCase{"ColourMap771", 320, 771}),
                         [](const testing::TestParamInfo<LimitCase> &i) { return std::string(i.param.name); });

TEST(Writer, UnusedOverlongColourMapIsNoObstacle) {
    PagedDocument d;
    GifPage *page = d.Open(1, 1);
    // Photometric 1 builds a grey ramp, so the 900 map values are never needed.
    Describe(page, Image{2, 4, 4, 1, std::vector<uint16_t>(900, 1)});
    EXPECT_EQ(KavGifPageWrite(page, "ab", 2), 2);
    KavGifPageClose(page);
    EXPECT_EQ(d.Rescan(), 1);
}

// A reference file: page 1 of 2 bits with 10 bytes, page 2 of 3 bits with 300.
std::vector<uint8_t> WriteReference(PagedDocument &d, bool closePage2 = true) {
    GifPage *p1 = d.Open(1, 1);
    Describe(p1, Image{2, 6, 6, 0, {}});
    KavGifPageWrite(p1, PatternBytes(10).data(), 10);
    KavGifPageClose(p1);
    GifPage *p2 = d.Open(2, 1);
    Describe(p2, Image{3, 7, 7, 1, {}});
    // 300 bytes need two sub-blocks, 255 and 45, so a failure can also strike after part of the
    // data has been written.
    KavGifPageWrite(p2, PatternBytes(300, 5).data(), 300);
    if (closePage2) KavGifPageClose(p2);
    return d.File();
}

// The code and the return value are kept apart because they can differ: some rows expect -1 from
// KavGifPageWrite while KavGifError still gives the precise code. In seek rows result is not used.
struct WriteFailure {
    const char *name;
    int page;      // the page whose first write fails
    bool seek;     // a positioning failure rather than a write failure
    int skip;      // which write (or seek) of that call
    int32_t result;       // of the failing call
    int32_t returned;     // by KavGifPageWrite
    int32_t code;         // lastError
    bool descriptorDone;  // the descriptor step had succeeded
};

void PrintTo(const WriteFailure &c, std::ostream *os) { *os << c.name; }

class WriteFailures : public testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, CodeStoredStateKeptAndTheNextWriteRetries) {
    const WriteFailure &f = GetParam();
    std::vector<uint8_t> reference;
    {
        PagedDocument r("ref.gif");
        reference = WriteReference(r);
    }
    PagedDocument d;
    GifPage *p1 = d.Open(1, 1);
    // The descriptions and data here must match WriteReference exactly, as the finished file is
    // compared with it byte for byte.
    Describe(p1, Image{2, 6, 6, 0, {}});
    GifPage *page = p1;
    if (f.page == 2) {
        KavGifPageWrite(p1, PatternBytes(10).data(), 10);
        KavGifPageClose(p1);
        page = d.Open(2, 1);
        Describe(page, Image{3, 7, 7, 1, {}});
    }
    if (f.seek) {
        d.Doc()->filePos = -1;     // lost: the descriptor step must seek
        d.Io().Fail(IoCall::Seek, 1, f.skip);  // and the table answers another offset
    } else {
        // On page 1 the writes count from 0 as header, global table, separator, descriptor, code
        // size, first length byte and first data, matching skip 0 to 6 in the rows.
        d.Io().Fail(IoCall::Write, f.result, f.skip);
    }

    const std::vector<uint8_t> data = f.page == 1 ? PatternBytes(10) : PatternBytes(300, 5);
    EXPECT_EQ(KavGifPageWrite(page, data.data(), static_cast<uint32_t>(data.size())), f.returned);
    EXPECT_EQ(KavGifError(d.Doc()), f.code);
    // A failure up to the code size leaves the descriptor step undone, so the retry repeats it
    // whole; a later one leaves it done, and the retry sends only the data.
    EXPECT_EQ(page->descriptorDone, f.descriptorDone ? 1 : 0);
    if (f.page == 1) {
        EXPECT_EQ(d.Doc()->headerValid, f.descriptorDone ? 1 : 0);
    }

    // The same call with all the data again must succeed and report the full count, overwriting
    // whatever the failed attempt left behind.
    EXPECT_EQ(KavGifPageWrite(page, data.data(), static_cast<uint32_t>(data.size())),
              static_cast<int>(data.size()));
    // The reference holds two pages, so a case that failed on page 1 still needs page 2 before the
    // files can be compared.
    if (f.page == 1) {
        KavGifPageClose(page);
        GifPage *p2 = d.Open(2, 1);
        Describe(p2, Image{3, 7, 7, 1, {}});
        KavGifPageWrite(p2, PatternBytes(300, 5).data(), 300);
        KavGifPageClose(p2);
    } else {
        KavGifPageClose(page);
    }
    EXPECT_EQ(d.File(), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteFailures,
    testing::Values(WriteFailure{"FirstPositioning", 1, true, 0, 0, -4517, -4517, false},
                    WriteFailure{"Header", 1, false, 0, -4509, -4509, -4509, false},
                    WriteFailure{"GlobalTable", 1, false, 1, -4505, -4505, -4505, false},
                    WriteFailure{"Separator", 1, false, 2, -4509, -4509, -4509, false},
                    WriteFailure{"Descriptor", 1, false, 3, -4509, -4509, -4509, false},
                    WriteFailure{"CodeSize", 1, false, 4, -4509, -4509, -4509, false},
                    WriteFailure{"LengthByte", 1, false, 5, -4509, -1, -4509, true},
                    WriteFailure{"Data", 1, false, 6, -4505, -1, -4505, true},
                    WriteFailure{"NextPositioning", 2, true, 0, 0, -1, -4517, false},
                    WriteFailure{"NextDescriptor", 2, false, 1, -4509, -4509, -4509, false},
                    WriteFailure{"LocalTable", 2, false, 2, -4509, -4509, -4509, false},
                    WriteFailure{"SecondLengthByte", 2, false, 6, -4509, -1, -4509, true}),
    [](const testing::TestParamInfo<WriteFailure> &i) { return std::string(i.param.name); });

TEST(Writer, RewrittenHeaderLeavesTheFirstPageOfAnOpenedFileWhereItIs) {
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x81).ColorTable(4).Application().GraphicControl().Comment("c");
    // Taken behind the extensions, so it is the offset of the image separator and not the end of
    // the colour table.
    const int32_t start1 = g.Here();
    g.SimpleImage(8, 8, PatternBytes(20)).Trailer();
    PagedDocument d(g.Get());
    GifPage *page = d.Open(2, 1);
    Describe(page, Image{2, 9, 9, 1, {}});
    EXPECT_EQ(KavGifPageWrite(page, "abc", 3), 3);
    KavGifPageClose(page);
    // The header and its table of 4 entries are rewritten in place, so the extensions and the
    // image behind them must not move.
    EXPECT_EQ(PageStartOf(d.Doc(), 1), start1);
    GifPage *p1 = d.Open(1, 0);
    EXPECT_EQ(ReadPage(p1), PatternBytes(20));
    KavGifPageClose(p1);
    EXPECT_EQ(d.Rescan(), 2);
    // A fresh scan has to find the same start that the document kept while writing.
    EXPECT_EQ(PageStartOf(d.Doc(), 1), start1);
}

}  // namespace
