// The format catalog as the host reads it, the tag defaults of each
// sub-format, and the catalog entry points over the stand-in's services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "catalog/formatcatalog.h"
#include "catalog/hostexport.h"
#include "catalog/hosttesting.h"
#include "tags/vudorede_ext.h"

namespace {

// The documented layout, with 4-byte addresses on 32-bit Windows and the
// natural layout of 8-byte addresses on 64-bit Linux.
constexpr bool Wide = sizeof(void *) == 8;
// Both totals are the head plus 16 rows: 32 + 16 * 280 = 4512 with 8-byte addresses, 28 + 16 * 144
// = 2332 with 4-byte ones. A field added to the structs, or other packing, fails the tests against
// these fixed numbers.
constexpr size_t CatalogSize = Wide ? 4512 : 2332;
constexpr size_t RowsAt = Wide ? 32 : 28;
// A row is its leading fields plus 16 compression slots: 24 + 16 * 16 = 280, or 16 + 16 * 8 = 144.
constexpr size_t RowSize = Wide ? 280 : 144;
constexpr size_t RowName = Wide ? 8 : 4;
constexpr size_t RowCode = Wide ? 16 : 8;
constexpr size_t RowCount = Wide ? 20 : 12;
constexpr size_t RowCompressions = Wide ? 24 : 16;
// With 8-byte addresses a slot is an address, a 4-byte code and 4 bytes of padding; with 4-byte
// addresses there is no padding.
constexpr size_t CompressionSize = Wide ? 16 : 8;
constexpr size_t CompressionCode = Wide ? 8 : 4;

const unsigned char *CatalogBytes() { return reinterpret_cast<const unsigned char *>(&GifFormatCatalog); }

// Offsets count bytes from the start of GifFormatCatalog and are not checked against its size.
// Copying the bytes avoids a misaligned or wrongly typed read.
uint32_t U32(size_t at) {
    uint32_t v;
    std::memcpy(&v, CatalogBytes() + at, 4);
    return v;
}
uint16_t U16(size_t at) {
    uint16_t v;
    std::memcpy(&v, CatalogBytes() + at, 2);
    return v;
}
// Gives the pointer stored in the catalog, which may be null, so the tests assert on it before
// they read the text.
const char *Address(size_t at) {
    const char *p;
    std::memcpy(&p, CatalogBytes() + at, sizeof p);
    return p;
}
bool AllZero(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (CatalogBytes()[i] != 0) return false;
    }
    return true;
}

TEST(FormatCatalog, HeadHoldsTheDocumentedValues) {
    EXPECT_EQ(sizeof(FormatCatalog), CatalogSize);
    EXPECT_EQ(U16(0), 1);
    EXPECT_EQ(U16(2), 0xFFFF);
    EXPECT_EQ(U32(4), 26u);
    const char *text = Address(8);
    ASSERT_NE(text, nullptr);
    // The 26 counts 18 bytes of name, a NUL, 5 of pattern and two NULs. Both strings get an
    // explicit length, since a comparison as C strings would stop at the first NUL.
    EXPECT_EQ(std::string(text, 26), std::string("Compuserve (*.GIF)\0*.gif\0\0", 26));
    // Four 32-bit words follow the address at offset 8 directly, so they end at 32 or 28, where
    // the rows begin.
    const size_t after = Wide ? 16 : 12;
    EXPECT_EQ(U32(after), 0x80000u);
    EXPECT_EQ(U32(after + 4), 1u);
    EXPECT_EQ(U32(after + 8), 1u);
    EXPECT_EQ(U32(after + 12), 4u);
    EXPECT_EQ(after + 16, RowsAt);
}

struct RowCase {
    uint32_t word;
    const char *name;
    uint32_t code;
};

TEST(FormatCatalog, FourRowsOfOneLzwCompressionThenZeros) {
    const RowCase rows[] = {{1, "Binary", 0},
                            {0, "4 bit Palette", 0x3200000},
                            {0, "8 bit Palette", 0x7200000},
                            {0, "8 bit Gray", 0x7000000}};
    for (size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(rows[r].name);
        const size_t row = RowsAt + r * RowSize;
        EXPECT_EQ(U32(row), rows[r].word);
        ASSERT_NE(Address(row + RowName), nullptr);
        EXPECT_STREQ(Address(row + RowName), rows[r].name);
        EXPECT_EQ(U32(row + RowCode), rows[r].code);
        EXPECT_EQ(U32(row + RowCount), 1u);
        const size_t lzw = row + RowCompressions;
        ASSERT_NE(Address(lzw), nullptr);
        EXPECT_STREQ(Address(lzw), "LZW");
        EXPECT_EQ(U32(lzw + CompressionCode), 50005u);
        // The 15 unused slots must be zero: for row 0 on 64-bit these are bytes 72 to 311. The
        // padding inside the first slot and before the row's name lies outside this range and is
        // not checked.
        EXPECT_TRUE(AllZero(lzw + CompressionSize, row + RowSize));
    }
    // The twelve rows after the fourth, on 64-bit bytes 1152 to 4511.
    EXPECT_TRUE(AllZero(RowsAt + 4 * RowSize, CatalogSize));
}

struct DefaultsCase {
    const char *name;
    uint32_t subFormat;
    uint32_t compression;
    uint32_t count;
    uint32_t bitsPerSample;
    uint32_t photometric;
};

void PrintTo(const DefaultsCase &c, std::ostream *os) { *os << c.name; }

class TagDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(TagDefaults, FillsTheSevenPairsForTheSelection) {
    const DefaultsCase c = GetParam();
    SubFormatSelection selection;
    // Whatever the two assignments below leave unset stays 0xEE, so a result that depended on it
    // would miss the expected pairs. The 0xAB in the list shows up pairs left unwritten in the
    // same way.
    std::memset(&selection, 0xEE, sizeof selection);
    selection.subFormat = c.subFormat;
    selection.compression = c.compression;
    TagDefaultList list;
    std::memset(&list, 0xAB, sizeof list);
    EXPECT_EQ(SubFormatTagDefaults(&selection, 12345, &list), 0);
    EXPECT_EQ(list.count, c.count);
    // The order matters, as the pairs are compared by index. The compression is the selection's
    // own code, be it 50005, 50012 or 7.
    const TagDefaultPair expected[7] = {{TagCompression, c.compression},
                                        {TagHostDefaultFirst, 1},
                                        {TagHostDefaultSecond, 1},
                                        {TagHostDefaultThird, 1},
                                        {TagSamplesPerPixel, 1},
                                        {TagBitsPerSample, c.bitsPerSample},
                                        {TagPhotometric, c.photometric}};
    // All seven are written; a count of 6 leaves the last out of the list.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.pairs[i].tag, expected[i].tag) << "pair " << i;
        EXPECT_EQ(list.pairs[i].value, expected[i].value) << "pair " << i;
    }
}

// The lambda's result becomes part of the test name, where gtest takes only letters, digits and
// underscores, hence "Palette4" and not the catalog's "4 bit Palette".
INSTANTIATE_TEST_SUITE_P(
    SubFormats, TagDefaults,
    ::testing::Values(DefaultsCase{"Binary", 0, 50005, 7, 1, 1},
                      DefaultsCase{"Palette4", 0x3200000, 50005, 7, 4, 3},
                      DefaultsCase{"Palette8", 0x7200000, 50005, 7, 8, 3},
                      // The photometric pair is dropped, its bytes stay.
                      DefaultsCase{"Gray8", 0x7000000, 50005, 6, 8, 1},
                      DefaultsCase{"Interlaced", 0x7200000, 50012, 7, 8, 3},
                      // Unknown codes are written as Binary, palette bit or not.
                      DefaultsCase{"Unknown", 0x1234567, 7, 7, 1, 1}),
    [](const ::testing::TestParamInfo<DefaultsCase> &info) { return std::string(info.param.name); });

// The parameterised cases register as SubFormats/TagDefaults, so this plain TEST can share the
// name. The result is 0 here as after a filled list, so only the untouched count shows that
// nothing was written.
TEST(TagDefaults, NothingIsWrittenWithoutASelectionOrAList) {
    SubFormatSelection selection{};
    TagDefaultList list;
    std::memset(&list, 0xAB, sizeof list);
    EXPECT_EQ(SubFormatTagDefaults(nullptr, 0, &list), 0);
    EXPECT_EQ(list.count, 0xABABABABu);
    EXPECT_EQ(SubFormatTagDefaults(&selection, 0, nullptr), 0);
}

// Fetches the host's record of its last catalog call. The optional number goes up by one with a
// call, which lets a test tell a new record from one left by an earlier test.
KavtCatalogCall LastCall(int *calls = nullptr) {
    KavtCatalogCall call{};
    const int n = KavtLastCatalogCall(&call);
    if (calls) *calls = n;
    return call;
}

// The process's host is the built stand-in, new enough for the catalog.
TEST(CatalogEntry, CountHandsTheCatalogAndTheWordsToTheHost) {
    WarningRecorder warnings;
    int16_t count = -1;
    EXPECT_EQ(KavGifGetFormatCount(11, 22, &count), 4);
    EXPECT_EQ(count, 4);
    const KavtCatalogCall call = LastCall();
    EXPECT_EQ(call.service, KavtServiceFormatCount);
    EXPECT_EQ(call.values[0], 11);
    EXPECT_EQ(call.values[1], 22);
    EXPECT_EQ(call.values[2], reinterpret_cast<intptr_t>(&count));
    EXPECT_EQ(call.catalogCount, 1);
    EXPECT_EQ(call.catalogs, &GifFormatCatalog);
    EXPECT_EQ(warnings.count(), 0u);
}

// The result is still 4 with nowhere to store the count. The step of one in the call number ties
// the record to this call; the service alone would also match a record of the test above.
TEST(CatalogEntry, NullCountAddressStaysNull) {
    int before = 0;
    LastCall(&before);
    EXPECT_EQ(KavGifGetFormatCount(1, 2, nullptr), 4);
    int after = 0;
    const KavtCatalogCall call = LastCall(&after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(call.service, KavtServiceFormatCount);
    EXPECT_EQ(call.values[2], 0);
}

struct NameCase {
    int index;
    const char *name;
    uint32_t code;
    uint32_t count;
    uint32_t bitsPerSample;
    uint32_t photometric;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class CatalogNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CatalogNames, NarrowNameAndTagDefaultsThroughTheHost) {
    const NameCase c = GetParam();
    char name[64];
    // Nonzero filler: the name compares equal below only if the call writes the NUL itself. The
    // result leaves that NUL out, so "Binary" gives 6.
    std::memset(name, 'x', sizeof name);
    KavtSubFormatInfo info;
    const int rc = KavGifGetFormatName(c.index, reinterpret_cast<intptr_t>(name), sizeof name,
                                       reinterpret_cast<intptr_t>(&info), 0);
    EXPECT_EQ(rc, static_cast<int>(std::strlen(c.name)));
    EXPECT_STREQ(name, c.name);
    const KavtCatalogCall call = LastCall();
    EXPECT_EQ(call.service, KavtServiceFormatName);
    EXPECT_EQ(call.values[0], c.index);
    EXPECT_EQ(call.values[1], reinterpret_cast<intptr_t>(name));
    EXPECT_EQ(call.values[2], static_cast<intptr_t>(sizeof name));
    EXPECT_EQ(call.values[3], reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(call.values[4], 0);
    EXPECT_EQ(call.catalogCount, 1);
    EXPECT_EQ(call.catalogs, &GifFormatCatalog);
    EXPECT_EQ(call.defaults, &SubFormatTagDefaults);
    EXPECT_STREQ(info.formatName, "Compuserve (*.GIF)");
    EXPECT_STREQ(info.pattern, "*.gif");
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.code, c.code);
    ASSERT_EQ(info.compressionCount, 1u);
    EXPECT_STREQ(info.compressions[0].name, "LZW");
    EXPECT_EQ(info.compressions[0].code, 50005u);
    ASSERT_EQ(info.defaults.count, c.count);
    EXPECT_EQ(info.defaults.pairs[0].value, 50005u);
    EXPECT_EQ(info.defaults.pairs[5].tag, 258u);
    EXPECT_EQ(info.defaults.pairs[5].value, c.bitsPerSample);
    // With a count of 6 the seventh pair is not part of the list, so it is not compared for "8 bit
    // Gray" and the 0 in that NameCase goes unused.
    if (c.count == 7) {
        EXPECT_EQ(info.defaults.pairs[6].tag, 262u);
        EXPECT_EQ(info.defaults.pairs[6].value, c.photometric);
    }
}

TEST_P(CatalogNames, WideNameThroughTheLookedUpExport) {
    const NameCase c = GetParam();
    char16_t name[64];
    // Each unit becomes 0x5555, so the terminator must again come from the call. The room is
    // passed as 64 units, not as 128 bytes.
    std::memset(name, 0x55, sizeof name);
    const int rc = KavGifGetFormatNameW(c.index, reinterpret_cast<intptr_t>(name), 64, 0, 0);
    EXPECT_EQ(rc, static_cast<int>(std::strlen(c.name)));
    EXPECT_EQ(std::u16string(name), std::u16string(c.name, c.name + std::strlen(c.name)));
    const KavtCatalogCall call = LastCall();
    EXPECT_EQ(call.service, KavtServiceFormatNameW);
    EXPECT_EQ(call.values[0], c.index);
    EXPECT_EQ(call.values[2], 64);
    EXPECT_EQ(call.catalogCount, 1);
    EXPECT_EQ(call.catalogs, &GifFormatCatalog);
    EXPECT_EQ(call.defaults, &SubFormatTagDefaults);
    EXPECT_EQ(call.wide, 1);
}

// The tests are named by index, since the row names contain spaces, which gtest does not accept in
// a test name.
INSTANTIATE_TEST_SUITE_P(SubFormats, CatalogNames,
                         ::testing::Values(NameCase{0, "Binary", 0, 7, 1, 1},
                                           NameCase{1, "4 bit Palette", 0x3200000, 7, 4, 3},
                                           NameCase{2, "8 bit Palette", 0x7200000, 7, 8, 3},
                                           NameCase{3, "8 bit Gray", 0x7000000, 6, 8, 0}),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                             return "Row" + std::to_string(info.param.index);
                         });

TEST(CatalogEntry, TheHostsResultIsReturnedUnchanged) {
    char name[8];
    EXPECT_EQ(KavGifGetFormatName(4, reinterpret_cast<intptr_t>(name), sizeof name, 0, 0),
              KavtStatusOutOfRange);
    EXPECT_EQ(KavGifGetFormatNameW(-1, 0, 0, 0, 0), KavtStatusOutOfRange);
    KavtSubFormatInfo info;
    // The last argument is 1 here, where the row has a single compression; the calls with 0
    // succeed.
    EXPECT_EQ(KavGifGetFormatName(0, 0, 0, reinterpret_cast<intptr_t>(&info), 1), KavtStatusOutOfRange);
    // A short buffer gets what fits; the result is still the whole length.
    EXPECT_EQ(KavGifGetFormatName(1, reinterpret_cast<intptr_t>(name), sizeof name, 0, 0), 13);
    EXPECT_STREQ(name, "4 bit P");
}

// The stand-in host keeps to the room of the records it is given.
TEST(HostCatalogServices, RefuseCatalogsBeyondTheirRoomAndCutNames) {
    // Altered copies keep GifFormatCatalog itself intact for the other tests. A refused call must
    // also leave the count at 5.
    FormatCatalog tooMany = GifFormatCatalog;
    tooMany.subFormatCount = CatalogRowCount + 1;
    int16_t count = 5;
    EXPECT_EQ(HostGetFormatCount(0, 0, &count, 1, &tooMany), KavtStatusBadArgument);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(HostGetFormatCount(0, 0, &count, 0, &GifFormatCatalog), KavtStatusBadArgument);
    EXPECT_EQ(HostGetFormatCount(0, 0, &count, 1, nullptr), KavtStatusBadArgument);
    FormatCatalog wideRow = GifFormatCatalog;
    // Row 2 is broken while index 0 is asked for, so the refusal covers the whole catalog and not
    // just the row wanted.
    wideRow.subFormats[2].compressionCount = CatalogCompressionCount + 1;
    EXPECT_EQ(HostGetFormatName(0, 0, 0, 0, 0, 1, &wideRow, SubFormatTagDefaults), KavtStatusBadArgument);
    // Two catalogs: indexes count on into the second.
    const FormatCatalog two[2] = {GifFormatCatalog, GifFormatCatalog};
    EXPECT_EQ(HostGetFormatCount(0, 0, &count, 2, two), 8);
    EXPECT_EQ(count, 8);
    char name[1] = {'x'};
    // Index 7 is row 7 - 4 = 3 of the second catalog, "8 bit Gray" with 10 characters. Room for
    // one character holds just the NUL.
    EXPECT_EQ(HostGetFormatName(7, reinterpret_cast<intptr_t>(name), 1, 0, 0, 2, two, SubFormatTagDefaults), 10);
    EXPECT_EQ(name[0], '\0');
    KavtSubFormatInfo info;
    // With a record to fill, a null defaults function is refused.
    EXPECT_EQ(HostGetFormatName(0, 0, 0, reinterpret_cast<intptr_t>(&info), 0, 1, &GifFormatCatalog, nullptr),
              KavtStatusBadArgument);
}

TEST(HostExport, IsLookedUpAtEveryCallUntilFoundThenKept) {
    // The first two look-ups need this module not to be loaded when the test starts. Their failure
    // must not be remembered, or the copy loaded below would never be found.
    HostExport lookup("vudorede_v52_0.dll", "GetFormatNameProcExW");
    EXPECT_EQ(lookup.Find(), nullptr);
    EXPECT_EQ(lookup.Find(), nullptr);
    // Outlives the block that loads the copy. Afterwards it is only compared and must not be
    // called, since the copy has been released by then.
    void *found = nullptr;
    {
        const LoadedHostCopy copy("vudorede_v52_0.dll");
        ASSERT_TRUE(copy.loaded());
        found = lookup.Find();
        EXPECT_NE(found, nullptr);
    }
    // Kept: no look-up happens any more, even with the module gone.
    EXPECT_EQ(lookup.Find(), found);
    HostExport missing("vudorede.dll", "NoSuchExport");
    EXPECT_EQ(missing.Find(), nullptr);
    EXPECT_EQ(missing.Find(), nullptr);
}

}  // namespace
