// What files made by other encoders showed: images whose LZW code size is
// larger than their table needs (Pillow writes 8 whatever its table) or
// smaller (only the table's first colours used), local
// tables under a black-and-white global one, and data written into a page
// of an opened file whose tags the host left unchanged.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"

namespace {

const std::vector<uint8_t> BlackWhite = {0, 0, 0, 255, 255, 255};

std::vector<uint8_t> Colors(int entries) {
    std::vector<uint8_t> rgb;
    for (int k = 0; k < entries; ++k) rgb.insert(rgb.end(), {uint8_t(k + 1), uint8_t(200 - k), uint8_t(3 * k)});
    return rgb;
}

// A table as the colour map tag holds it, padded with black to `entries`.
std::vector<uint32_t> ColorMapOf(std::vector<uint8_t> rgb, size_t entries) {
    rgb.resize(3 * entries, 0);
    std::vector<uint32_t> out(rgb.size());
    for (size_t c = 0; c < 3; ++c) {
        for (size_t k = 0; k < entries; ++k) out[c * entries + k] = rgb[3 * k + c] * 257u;
    }
    return out;
}

struct CodeSizeCase {
    const char *name;
    uint8_t screenPacked;
    std::vector<uint8_t> global;
    uint8_t imagePacked;
    std::vector<uint8_t> local;
    uint8_t codeSize;
    int32_t photometric;
    int32_t bits;
    std::vector<uint32_t> colorMap;
};

void PrintTo(const CodeSizeCase &c, std::ostream *os) { *os << c.name; }

std::vector<CodeSizeCase> CodeSizeCases() {
    return {
        {"FourBitGlobalCodeSize8", 0xB3, Colors(16), 0, {}, 8, 3, 8, ColorMapOf(Colors(16), 256)},
        {"TwoBitLocalCodeSize8", 0x80, BlackWhite, 0x81, Colors(4), 8, 3, 8, ColorMapOf(Colors(4), 256)},
        // Black and white, but 8 bits to decode: no longer a grey ramp of 2.
        {"BlackWhiteLocalCodeSize8", 0x00, {}, 0x80, BlackWhite, 8, 3, 8, ColorMapOf(BlackWhite, 256)},
        {"FourBitGlobalCodeSize5", 0xB3, Colors(16), 0, {}, 5, 3, 5, ColorMapOf(Colors(16), 32)},
        {"NoTableCodeSize8", 0x00, {}, 0, {}, 8, 3, 8, {}},
        // A code size below the table's bits: the stream names only the
        // first 2^code size colours, and the host must decode with it.
        {"EightBitCodeSize2", 0xF7, Colors(256), 0, {}, 2, 3, 2, ColorMapOf(Colors(4), 4)},
        {"ThreeBitLocalCodeSize2", 0x80, BlackWhite, 0x82, Colors(8), 2, 3, 2, ColorMapOf(Colors(4), 4)},
        {"EightBitLocalCodeSize5", 0x00, {}, 0x87, Colors(256), 5, 3, 5, ColorMapOf(Colors(32), 32)},
        {"NoTableCodeSize2", 0x70, {}, 0, {}, 2, 3, 2, {}},
        // The code size 1-bit images always get, and impossible ones, leave
        // the table's bits.
        {"OneBitCodeSize2", 0x80, BlackWhite, 0, {}, 2, 1, 1, ColorMapOf(BlackWhite, 2)},
        {"EightBitCodeSize1", 0xF7, Colors(256), 0, {}, 1, 3, 8, ColorMapOf(Colors(256), 256)},
        {"EightBitCodeSize0", 0xF7, Colors(256), 0, {}, 0, 3, 8, ColorMapOf(Colors(256), 256)},
        {"FourBitCodeSize12", 0xB3, Colors(16), 0, {}, 12, 3, 4, ColorMapOf(Colors(16), 16)},
        // A local table shows its own colours, whatever the global one was.
        {"BlackWhiteGlobalFourBitLocal", 0x80, BlackWhite, 0x83, Colors(16), 4, 3, 4, ColorMapOf(Colors(16), 16)},
    };
}

class CodeSize : public testing::TestWithParam<CodeSizeCase> {};

TEST_P(CodeSize, BitsAndColourMapLetTheHostDecode) {
    const CodeSizeCase &c = GetParam();
    GifBuilder g;
    g.Header("GIF89a", 6, 5, c.screenPacked);
    if (!c.global.empty()) g.ColorTable(static_cast<int>(c.global.size() / 3), c.global);
    g.Descriptor(0, 0, 6, 5, c.imagePacked);
    if (!c.local.empty()) g.ColorTable(static_cast<int>(c.local.size() / 3), c.local);
    g.Data(c.codeSize, PatternBytes(40)).Trailer();
    PagedDocument d(g.Get());
    GifPage *page = d.Open(1, 0);
    ASSERT_NE(page, nullptr);
    TagList *tags = PageTags(page);
    EXPECT_EQ(TagValue(tags, TagPhotometric), c.photometric);
    EXPECT_EQ(TagValue(tags, TagBitsPerSample), c.bits);
    EXPECT_EQ(TagValues(tags, TagColorMap, TagTypeShort), c.colorMap);
    EXPECT_EQ(ReadPage(page, 7), PatternBytes(40));
    KavGifPageClose(page);
}

INSTANTIATE_TEST_SUITE_P(Images, CodeSize, testing::ValuesIn(CodeSizeCases()),
                         [](const testing::TestParamInfo<CodeSizeCase> &info) { return std::string(info.param.name); });

// Such an image, copied through the driver, is written with its own code
// size: the bits it was reported with, and a table of that many bits.
struct CopyCase {
    const char *name;
    uint8_t screenPacked;
    int entries;
    uint8_t codeSize;
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class CodeSizeCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(CodeSizeCopy, CopyKeepsTheCodeSize) {
    const CopyCase &c = GetParam();
    GifBuilder g;
    g.Header("GIF89a", 6, 5, c.screenPacked).ColorTable(c.entries, Colors(c.entries));
    g.Descriptor(0, 0, 1, 1, 0).Data(c.codeSize, {}).Trailer();
    int32_t bits = 0;
    std::vector<uint16_t> colorMap;
    {
        // One recording table at a time: this one goes before the next comes.
        PagedDocument in(g.Get());
        GifPage *read = in.Open(1, 0);
        ASSERT_NE(read, nullptr);
        bits = TagValue(PageTags(read), TagBitsPerSample).value_or(0);
        for (const uint32_t v : TagValues(PageTags(read), TagColorMap, TagTypeShort)) {
            colorMap.push_back(static_cast<uint16_t>(v));
        }
        KavGifPageClose(read);
    }
    EXPECT_EQ(bits, c.codeSize);

    PagedDocument out;
    GifPage *write = out.Open(1, 1);
    SetPageTag(write, TagBitsPerSample, bits);
    SetPageTag(write, TagPhotometric, 3);  // palette
    SetColorMap(write, colorMap);
    ASSERT_EQ(KavGifPageWrite(write, "abc", 3), 3);
    KavGifPageClose(write);
    const std::vector<uint8_t> &file = out.File();
    // Header with a table of the code size's bits, separator, descriptor,
    // then the code size.
    const size_t table = 3u << c.codeSize;
    ASSERT_GT(file.size(), 13u + table + 10);
    EXPECT_EQ(file[10] & 0x87, 0x80 | (c.codeSize - 1));
    std::vector<uint8_t> colors = Colors(c.entries);
    colors.resize(table, 0);  // cut, or padded with black
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 13, file.begin() + 13 + static_cast<long>(table)), colors);
    EXPECT_EQ(file[13 + table + 10], c.codeSize);
}

INSTANTIATE_TEST_SUITE_P(Images, CodeSizeCopy,
                         testing::Values(CopyCase{"FourBitCodeSize8", 0xB3, 16, 8},
                                         CopyCase{"ThreeBitCodeSize2", 0xB2, 8, 2},
                                         CopyCase{"EightBitCodeSize4", 0xF7, 256, 4}),
                         [](const testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

TEST(OpenedFile, DataWrittenUnderUnchangedTagsIsFinished) {
    GifBuilder g;
    g.Header("GIF89a", 4, 4, 0x80).ColorTable(2, BlackWhite);
    for (int k = 0; k < 3; ++k) g.SimpleImage(4, 4, PatternBytes(10, static_cast<uint8_t>(k)));
    g.Trailer();
    PagedDocument d(g.Get());
    GifPage *page = d.Open(3, 1);
    ClearChanged(page);  // the host rewrites the data and nothing else
    ASSERT_EQ(KavGifPageWrite(page, PatternBytes(600).data(), 600), 600);
    KavGifPageClose(page);
    ASSERT_EQ(d.Rescan(), 3);
    GifPage *again = d.Open(3, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ReadPage(again), PatternBytes(600));
    KavGifPageClose(again);
    EXPECT_EQ(d.File().back(), 0x3B);
}

}  // namespace
