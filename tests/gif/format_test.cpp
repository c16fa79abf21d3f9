// The GIF byte layout helpers against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "abi/gifformat.h"

namespace {

TEST(GifFormat, ScreenDescriptorParsesAndStoresTheHeaderBytes) {
    // Two-byte fields have the low byte first, so 0x34, 0x12 is 0x1234. The packed byte 0xA2 is 1
    // 010 0 010: table present, resolution 2 + 1 = 3 bits, table size 2 + 1 = 3 bits, hence 8
    // entries of 3 bytes, 24 in all.
    const uint8_t header[GifHeaderSize] = {'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 0x02, 0x01, 0xA2, 7, 49};
    const GifScreenDescriptor s = GifScreenDescriptor::Parse(header);
    EXPECT_EQ(s.width, 0x1234);
    EXPECT_EQ(s.height, 0x0102);
    EXPECT_EQ(s.packed, 0xA2);
    EXPECT_EQ(s.background, 7);
    EXPECT_EQ(s.aspect, 49);
    EXPECT_TRUE(s.Table().present);
    EXPECT_EQ(s.Table().bits, 3);
    EXPECT_EQ(s.Table().Entries(), 8);
    EXPECT_EQ(s.Table().Bytes(), 24u);
    EXPECT_EQ(s.ResolutionBits(), 3);

    // The signature is put in beforehand because all 13 bytes are compared; the descriptor's own
    // seven start at offset 6.
    uint8_t out[GifHeaderSize] = {'G', 'I', 'F', '8', '9', 'a'};
    s.Store(out);
    for (size_t i = 0; i < GifHeaderSize; ++i) EXPECT_EQ(out[i], header[i]) << "byte " << i;
}

TEST(GifFormat, HeaderParsesOnlyWholeHeadersOfAKnownVersion) {
    // The packed byte 0x91 is 1 001 0 001: a table of 2 to the power 2 = 4 entries and a
    // resolution of 1 + 1 = 2 bits.
    const uint8_t gif87[GifHeaderSize] = {'G', 'I', 'F', '8', '7', 'a', 10, 0, 20, 0, 0x91, 3, 0};
    GifHeader header;
    ASSERT_TRUE(GifHeader::Parse(gif87, sizeof gif87, header));
    EXPECT_STREQ(header.signature, "GIF87a");
    EXPECT_EQ(header.screen.width, 10);
    EXPECT_EQ(header.screen.height, 20);
    EXPECT_EQ(header.screen.Table().Entries(), 4);
    EXPECT_EQ(header.screen.ResolutionBits(), 2);
    EXPECT_EQ(header.screen.background, 3);

    // The length is given separately because the bytes contain NULs, where strlen would stop.
    struct Refused {
        const char *bytes;
        size_t length;
    };
    const Refused refused[] = {
        {"GIF89a\x0a\x00\x14\x00\x91\x03", 12},      // one byte short of a header
        {"GIF88a\x0a\x00\x14\x00\x91\x03\x00", 13},  // no known version
        {"GIF89b\x0a\x00\x14\x00\x91\x03\x00", 13},
        {"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dI", 13},
    };
    for (const Refused &r : refused) {
        // A new header for each case, so the empty signature afterwards shows that a refused parse
        // leaves the output alone.
        GifHeader untouched;
        EXPECT_FALSE(GifHeader::Parse(reinterpret_cast<const uint8_t *>(r.bytes), r.length, untouched)) << r.bytes;
        EXPECT_STREQ(untouched.signature, "");
    }
    const uint8_t gif89[GifHeaderSize] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    // The header still holds the GIF87a values, so this parse must replace them: the table goes
    // from present to absent.
    ASSERT_TRUE(GifHeader::Parse(gif89, sizeof gif89, header));
    EXPECT_STREQ(header.signature, "GIF89a");
    EXPECT_FALSE(header.screen.Table().present);
}

// The field is bits 4 to 6 and stores the resolution less one. Eight gives 7, turning 0x87 into
// 0xF7; two gives 1, turning that into 0x97. Going down from 8 to 2 would fail if the old bits
// were not cleared first.
TEST(GifFormat, ResolutionChangesOnlyItsOwnBits) {
    GifScreenDescriptor s;
    s.packed = 0x87;  // table of 256, resolution 1
    s.SetResolutionBits(8);
    EXPECT_EQ(s.packed, 0xF7);
    s.SetResolutionBits(2);
    EXPECT_EQ(s.packed, 0x97);
    EXPECT_EQ(s.ResolutionBits(), 2);
}

TEST(GifFormat, ImageDescriptorParsesAndStoresItsNineBytes) {
    // Width 0x00, 0x01 is 256, and height 0xFFFF must stay 65535 and not turn negative. In 0xC0
    // the top bit is the colour table and the next the interlace flag; size 0 means a 1-bit table.
    const uint8_t bytes[GifImageDescriptorSize] = {1, 0, 2, 0, 0x00, 0x01, 0xFF, 0xFF, 0xC0};
    const GifImageDescriptor d = GifImageDescriptor::Parse(bytes);
    EXPECT_EQ(d.left, 1);
    EXPECT_EQ(d.top, 2);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 0xFFFF);
    EXPECT_TRUE(d.Interlaced());
    EXPECT_TRUE(d.Table().present);
    EXPECT_EQ(d.Table().bits, 1);
    uint8_t out[GifImageDescriptorSize] = {};
    d.Store(out);
    for (size_t i = 0; i < GifImageDescriptorSize; ++i) EXPECT_EQ(out[i], bytes[i]) << "byte " << i;
}

TEST(GifFormat, ColorTableSizesFollowTheSizeField) {
    for (int size = 0; size < 8; ++size) {
        // Without the top bit the table is absent, but its bits are still worked out from the size
        // field, so callers have to test present before using them.
        const GifColorTable absent = GifColorTableOf(static_cast<uint8_t>(size));
        EXPECT_FALSE(absent.present);
        EXPECT_EQ(absent.bits, size + 1);
        const GifColorTable table = GifColorTableOf(GifTablePacked(size + 1));
        EXPECT_TRUE(table.present);
        // Size 0 gives 2 entries and 6 bytes, size 7 gives 256 entries and 768 bytes.
        EXPECT_EQ(table.Bytes(), 3u * (2u << size));
    }
    EXPECT_EQ(GifColorTableBytes(GifMaxTableBits), GifMaxColorTableBytes);
}

// The two helpers answer different questions. GifHasSignature needs all six characters, in this
// letter case. GifIs87a also accepts "GIF87b", so it tells the versions apart but does not stand
// in for the signature check.
TEST(GifFormat, SignatureIsGif87aOrGif89a) {
    struct Case {
        const char *text;
        bool signature;
        bool is87a;
    };
    const Case cases[] = {
        {"GIF87a", true, true}, {"GIF89a", true, false}, {"GIF88a", false, false},
        {"GIF87b", false, true}, {"gif89a", false, false}, {"JFIF89", false, false},
    };
    for (const Case &c : cases) {
        const auto *h = reinterpret_cast<const uint8_t *>(c.text);
        EXPECT_EQ(GifHasSignature(h), c.signature) << c.text;
        EXPECT_EQ(GifIs87a(h), c.is87a) << c.text;
    }
}

}  // namespace
