// The page tags as the host sees them after a page open: built from the
// header, adjusted to the image's own descriptor on a read page.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "page/pagetags.h"
#include "support/gifbuilder.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

namespace {

// Checks the tag list that a page open builds: which tags, in which order, with which values, and
// what happens when the host refuses one of the calls that build it. OneImage makes a one-image
// GIF from its header, tables and descriptor, TagCases pairs such files with the expected values,
// and one parameterised test opens each and compares. The failure tests arm a host operation
// before the open and clear it again afterwards. The small colour tables here are two-entry ones,
// where the order and choice of colours decide the photometric value.
const std::vector<uint8_t> BlackWhite = {0, 0, 0, 255, 255, 255};
const std::vector<uint8_t> WhiteBlack = {255, 255, 255, 0, 0, 0};
const std::vector<uint8_t> BlackRed = {0, 0, 0, 255, 0, 0};

// The TIFF layout of a GIF colour table: reds, greens, blues, x 257.
std::vector<uint32_t> ColorMapOf(const std::vector<uint8_t> &rgb) {
    // Colours change from one triple per entry to three runs of n values. BlackRed has n = 2 and
    // becomes 0, 65535, 0, 0, 0, 0: only the red of entry 1 is set, at index 0 * 2 + 1. The factor
    // 257 takes 255 exactly to 65535.
    const size_t n = rgb.size() / 3;
    std::vector<uint32_t> out(rgb.size());
    for (size_t c = 0; c < 3; ++c) {
        for (size_t k = 0; k < n; ++k) out[c * n + k] = rgb[3 * k + c] * 257u;
    }
    return out;
}

// Distinct colours so that a mixed-up index shows.
std::vector<uint8_t> Colors(int entries) {
    std::vector<uint8_t> rgb;
    for (int k = 0; k < entries; ++k) {
        rgb.push_back(static_cast<uint8_t>(k));
        rgb.push_back(static_cast<uint8_t>(255 - k));
        rgb.push_back(static_cast<uint8_t>((k * 7) & 0xFF));
    }
    return rgb;
}

struct TagCase {
    const char *name;
    std::vector<uint8_t> gif;  // empty: page 1 of a new document, opened for writing
    int32_t photometric;
    int32_t bits;
    int32_t width;
    int32_t height;
    int32_t compression;
    int32_t version;
    std::vector<uint32_t> colorMap;
};

void PrintTo(const TagCase &c, std::ostream *os) { *os << c.name; }

// The tables are written only from the vectors, while the reader learns of them from the packed
// bytes, so both must agree: 0xF7 needs 256 global entries and 0x80 needs 2.
std::vector<uint8_t> OneImage(const std::string &signature, uint16_t sw, uint16_t sh, uint8_t screenPacked,
                              const std::vector<uint8_t> &global, uint16_t left, uint16_t top, uint16_t w,
                              uint16_t h, uint8_t imagePacked, const std::vector<uint8_t> &local) {
    GifBuilder g;
    g.Header(signature, sw, sh, screenPacked);
    if (!global.empty()) g.ColorTable(static_cast<int>(global.size() / 3), global);
    g.Descriptor(left, top, w, h, imagePacked);
    if (!local.empty()) g.ColorTable(static_cast<int>(local.size() / 3), local);
    // The code size an encoder writes for the table in force.
    const ColorTableShape shape = ColorTableShapeOf(local.empty() ? screenPacked : imagePacked);
    // The GIF format allows no code size below 2, so a one-bit table is written with 2. A local
    // table takes the place of the global one in this choice.
    g.Data(static_cast<uint8_t>(shape.bits == 1 ? 2 : shape.bits), PatternBytes(12)).Trailer();
    return g.Get();
}

// Depth comes from the low bits of the packed byte if there is a table, so 0x81 gives 1 + 1 = 2
// bits. Without any table it comes from bits 4 to 6, so 0x30 gives 3 + 1 = 4. Photometric is 1 or
// 0 only for two entries that are black and white, in that order or reversed; the other files give
// 3. A local table replaces the global one in depth, colour map and photometric value alike.
std::vector<TagCase> TagCases() {
    return {
        {"NewDocument", {}, 0, 1, 1, 1, 50005, 34570, {}},
        {"Gif89a", OneImage("GIF89a", 5, 6, 0x00, {}, 0, 0, 5, 6, 0, {}), 3, 1, 5, 6, 50005, 35082, {}},
        {"BlackThenWhite", OneImage("GIF87a", 4, 4, 0x80, BlackWhite, 0, 0, 4, 4, 0, {}), 1, 1, 4, 4, 50005,
         34570, ColorMapOf(BlackWhite)},
        {"WhiteThenBlack", OneImage("GIF87a", 4, 4, 0x80, WhiteBlack, 0, 0, 4, 4, 0, {}), 0, 1, 4, 4, 50005,
         34570, ColorMapOf(WhiteBlack)},
        {"TwoOtherColours", OneImage("GIF87a", 4, 4, 0x80, BlackRed, 0, 0, 4, 4, 0, {}), 3, 1, 4, 4, 50005,
         34570, ColorMapOf(BlackRed)},
        {"EightBitGlobalOneBitLocal",
         OneImage("GIF89a", 9, 9, 0xF7, Colors(256), 0, 0, 3, 2, 0x80, BlackWhite), 1, 1, 3, 2, 50005, 35082,
         ColorMapOf(BlackWhite)},
        // The colours are the local table's: no longer the global black and white.
        {"OneBitGlobalEightBitLocal",
         OneImage("GIF89a", 9, 9, 0x80, BlackWhite, 0, 0, 3, 2, 0x87, Colors(256)), 3, 8, 3, 2, 50005, 35082,
         ColorMapOf(Colors(256))},
        {"NoTablesAtAll", OneImage("GIF87a", 7, 7, 0x30, {}, 0, 0, 7, 7, 0, {}), 3, 4, 7, 7, 50005, 34570, {}},
        {"FourBitGlobal", OneImage("GIF87a", 7, 7, 0xB3, Colors(16), 0, 0, 7, 7, 0, {}), 3, 4, 7, 7, 50005,
         34570, ColorMapOf(Colors(16))},
        {"Interlaced", OneImage("GIF87a", 8, 8, 0x81, Colors(4), 0, 0, 8, 8, 0x40, {}), 3, 2, 8, 8, 50012,
         34570, ColorMapOf(Colors(4))},
        {"PlacedAt10And20", OneImage("GIF87a", 40, 40, 0x81, Colors(4), 10, 20, 5, 6, 0, {}), 3, 2, 5, 6,
         50005, 34570, ColorMapOf(Colors(4))},
        {"Width40000IsUnsigned", OneImage("GIF87a", 40000, 3, 0x00, {}, 0, 0, 40000, 3, 0, {}), 3, 1, 40000,
         3, 50005, 34570, {}},
    };
}

class PageTagsTable : public testing::TestWithParam<TagCase> {};

TEST_P(PageTagsTable, TwelveTagsInOrderWithTheirValues) {
    const TagCase &c = GetParam();
    const bool created = c.gif.empty();
    PagedDocument d = created ? PagedDocument("new.gif") : PagedDocument(c.gif);
    // An empty vector stands for a new document, whose page 1 does not exist yet and can only be
    // opened for writing.
    GifPage *page = d.Open(1, created ? 1 : 0);
    ASSERT_NE(page, nullptr);
    TagList *tags = PageTags(page);

    // Comparing pointers checks place and identity at once: the tag at position i must be the one
    // a search by number finds. With the count of 12 this rules out missing and doubled tags.
    constexpr int Order[12] = {262, 320, 258, 277, 286, 287, 256, 257, 259, 2315, 282, 283};
    ASSERT_EQ(TagListCount(tags), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(TagListAt(tags, i), TagListFind(tags, Order[i])) << "position " << i;
    }
    EXPECT_EQ(TagValue(tags, 262), c.photometric);
    EXPECT_EQ(TagValue(tags, 258), c.bits);
    EXPECT_EQ(TagValue(tags, 277), 1);
    // Position tags 286 and 287 are expected to be 0 in every case, also for the image whose
    // descriptor places it at 10, 20.
    EXPECT_EQ(TagValue(tags, 286), 0);
    EXPECT_EQ(TagValue(tags, 287), 0);
    EXPECT_EQ(TagValue(tags, 256), c.width);
    EXPECT_EQ(TagValue(tags, 257), c.height);
    EXPECT_EQ(TagValue(tags, 259), c.compression);
    EXPECT_EQ(TagValue(tags, 2315), c.version);
    for (int res : {282, 283}) {
        // A rational is two 32-bit numbers, numerator and denominator, so one value fills both
        // elements.
        int32_t rational[2] = {0, 0};
        EXPECT_EQ(TagGetValues(TagListFind(tags, res), 0, TagTypeRational, 1, rational), 0);
        EXPECT_EQ(rational[0], 72);
        EXPECT_EQ(rational[1], 1);
    }
    // The colour map tag is present even when the file has no table; it then has no values, which
    // the empty vectors in the table stand for.
    EXPECT_EQ(TagValues(tags, 320, TagTypeShort), c.colorMap);

    // The kept tags are the ones in the list.
    EXPECT_EQ(page->photometricTag, TagListFind(tags, 262));
    EXPECT_EQ(page->colorMapTag, TagListFind(tags, 320));
    EXPECT_EQ(page->bitsTag, TagListFind(tags, 258));
    EXPECT_EQ(page->leftTag, TagListFind(tags, 286));
    EXPECT_EQ(page->topTag, TagListFind(tags, 287));
    EXPECT_EQ(page->widthTag, TagListFind(tags, 256));
    EXPECT_EQ(page->heightTag, TagListFind(tags, 257));
    EXPECT_EQ(KavGifPageClose(page), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTagsTable, testing::ValuesIn(TagCases()),
                         [](const testing::TestParamInfo<TagCase> &i) { return std::string(i.param.name); });

// Two entries of three colours make 6 calls, plus one for each resolution, 8 in all. With only a
// global table the map is sized once.
TEST(PageTags, ColourMapValuesAreStoredOneByOne) {
    PagedDocument d(OneImage("GIF87a", 4, 4, 0x80, BlackWhite, 0, 0, 4, 4, 0, {}));
    KavtClearFailures();
    GifPage *page = d.Open(1, 0);
    // Six colour map values and the two resolutions.
    EXPECT_EQ(KavtCallCount("TagSetValues"), 8);
    EXPECT_EQ(KavtCallCount("TagSetCount"), 1);
    KavGifPageClose(page);
}

// A read page must not look edited just because the open stored values in it, so its changed flags
// are cleared after building; a write page keeps them.
TEST(PageTags, ReadPageLooksUnchangedWritePageKeepsItsFlags) {
    PagedDocument d(OneImage("GIF87a", 4, 4, 0x80, BlackWhite, 0, 0, 4, 4, 0, {}));
    GifPage *read = d.Open(1, 0);
    for (int i = 0; i < TagListCount(PageTags(read)); ++i) {
        EXPECT_EQ(TagFlags(TagListAt(PageTags(read), i)) & TagFlagChanged, 0u) << i;
    }
    GifPage *write = d.Open(1, 1);
    // The stand-in marks every value the page open stored.
    EXPECT_NE(TagFlags(TagListFind(PageTags(write), 256)) & TagFlagChanged, 0u);
    KavGifPageClose(read);
    // Not written: closing leaves the file alone.
    const std::vector<uint8_t> before = d.File();
    KavGifPageClose(write);
    EXPECT_EQ(d.File(), before);
}

// A refused tag stops the building, except the photometric one, which only
// costs the page that tag.
class TagAddFailure : public testing::TestWithParam<int> {};

TEST_P(TagAddFailure, PageIsDiscardedWithTheHostsCode) {
    // The local table makes the open go back to the tags after building them. With the photometric
    // tag refused, that step must cope with its pointer being null, and the bit depth must still
    // come out as 1.
    PagedDocument d(OneImage("GIF87a", 4, 4, 0x80, BlackWhite, 0, 0, 4, 4, 0x80, BlackWhite));
    KavtClearFailures();
    KavtFailOperation("TagListAdd", GetParam(), -77);
    GifPage *page = reinterpret_cast<GifPage *>(0x1);
    const int rc = KavGifPageOpen(d.Doc(), &page, 1, 0);
    // The armed failure belongs to no document, so it is cleared before any assertion can leave
    // the test; otherwise it could reach a later one.
    KavtClearFailures();
    // Adds happen in list order, so skipping none hits tag 262, the photometric one. The open then
    // succeeds with 11 tags.
    if (GetParam() == 0) {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(TagListCount(PageTags(page)), 11);
        EXPECT_EQ(TagListFind(PageTags(page), 262), nullptr);
        EXPECT_EQ(page->photometricTag, nullptr);
        EXPECT_EQ(TagValue(PageTags(page), 258), 1);
        KavGifPageClose(page);
        return;
    }
    // The host's own code is the return value here, not the -1 that a failed seek or read gives.
    EXPECT_EQ(rc, -77);
    EXPECT_EQ(KavGifError(d.Doc()), -77);
    EXPECT_EQ(page, reinterpret_cast<GifPage *>(0x1));
    EXPECT_TRUE(PageListEmpty(d.Doc()));
}

INSTANTIATE_TEST_SUITE_P(EachTag, TagAddFailure, testing::Range(0, 12));

struct HostFailure {
    const char *operation;
    int skip;
};

void PrintTo(const HostFailure &c, std::ostream *os) { *os << c.operation << ", after " << c.skip; }

class HostFailureOnOpen : public testing::TestWithParam<HostFailure> {};

TEST_P(HostFailureOnOpen, PageIsDiscardedWithTheHostsCode) {
    // Global and local tables: the colour map is sized twice.
    PagedDocument d(OneImage("GIF87a", 4, 4, 0x80, BlackWhite, 0, 0, 4, 4, 0x80, WhiteBlack));
    KavtClearFailures();
    KavtFailOperation(GetParam().operation, GetParam().skip, -55);
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, 1, 0), -55);
    KavtClearFailures();
    EXPECT_EQ(KavGifError(d.Doc()), -55);
    EXPECT_EQ(page, nullptr);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
}

// TagSetCount fails once on the first sizing, for the global table, and once on the second, for
// the local one, when the list is already built.
INSTANTIATE_TEST_SUITE_P(Operations, HostFailureOnOpen,
                         testing::Values(HostFailure{"TagListNew", 0}, HostFailure{"TagSetCount", 0},
                                         HostFailure{"TagSetCount", 1}));

TEST(PageTags, WritePageOfNewDocumentFailsAtTagBuilding) {
    PagedDocument d;
    KavtClearFailures();
    // Five adds succeed and the sixth is refused, so the list is partly built when the open gives
    // up. A write page makes no file call by then.
    KavtFailOperation("TagListAdd", 5, -9);
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.Doc(), &page, 1, 1), -9);
    KavtClearFailures();
    EXPECT_EQ(page, nullptr);
    EXPECT_TRUE(PageListEmpty(d.Doc()));
    EXPECT_EQ(d.Io().calls.size(), 0u);
}

}  // namespace
