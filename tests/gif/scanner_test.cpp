// The stream scanner: its failure table as one table of cases, and what a
// successful scan leaves in the header and the page index.
#include <gtest/gtest.h>

#include <cstring>

#include "gif/scanner.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"

namespace {

// Header with a 2-entry global table, a graphic control extension, one image
// with a 2-entry local table and one 3-byte sub-block, trailer. Offsets:
// header 0-12, global table 13-18, extension 19-26, separator 27,
// descriptor 28-36, local table 37-42, code size 43, sub-block 44-47,
// terminator 48, trailer 49.
std::vector<uint8_t> BaseGif() {
    GifBuilder g;
    // Packed byte 0x80 sets the table flag with a size field of 0, which means 2 entries, or 6
    // bytes. The offsets listed above and the truncation lengths in ScanCases depend on this exact
    // layout, so a block added or resized here shifts them all.
    g.Header("GIF89a", 4, 4, 0x80).ColorTable(2).GraphicControl().Descriptor(0, 0, 4, 4, 0x80)
        .ColorTable(2).Data(2, {1, 2, 3}).Trailer();
    return g.Get();
}
// The reads of a scan of BaseGif, in order (seek 0 skips the extension,
// seek 1 the sub-block).
enum BaseRead { RdHeader, RdGlobal, RdIntro1, RdLabel, RdIntro2, RdDescriptor, RdLocal, RdCodeSize,
                // The values count up from 0 in reading order and go straight into ScanCase::at as
                // the index of the read to fail, so a new enumerator must sit where its read
                // happens.
                RdSubBlock, RdTerminator, RdTrailer };

// A one-pixel file that is well formed apart from the six signature characters, so a refusal can
// only come from those.
std::vector<uint8_t> Signature(const char *sig) {
    GifBuilder g;
    g.Header(sig, 1, 1, 0).SimpleImage(1, 1, {1}).Trailer();
    return g.Get();
}
// The comment block is stepped over first, so the trailer is met in a sound stream that has no
// image yet.
std::vector<uint8_t> TrailerFirst() {
    GifBuilder g;
    g.Header("GIF89a", 1, 1, 0x80).ColorTable(2).Comment("c").Trailer();
    return g.Get();
}
// The zero byte stands where an introducer is read. Two whole images before it do not save the
// scan.
std::vector<uint8_t> StrayAfterTwoImages() {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0).SimpleImage(1, 1, {1}).SimpleImage(1, 1, {2}).Byte(0x00);
    return g.Get();
}
// 0x2B is one below the image separator 0x2C, so a scanner that skipped unknown bytes would go on
// to find a good image.
std::vector<uint8_t> StrayIntroducerFirst() {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0).Byte(0x2B).SimpleImage(1, 1, {1}).Trailer();
    return g.Get();
}

enum class Fault { None, FailRead, FailSeek, Truncate };

// One row of the failure table. `at` is read according to `fault`: a read index, a seek index or a
// byte count, and it is ignored for None.
struct ScanCase {
    const char *name;
    // A plain function pointer, which is why the lambdas in the table capture nothing.
    std::vector<uint8_t> (*make)();
    Fault fault;
    int at;  // the failing call's index, or the length kept
    int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

// Some reads hand this code on to the caller and others turn it into KavErrRead; the table tells
// the two kinds apart.
constexpr int32_t ReadCode = KavErrInvalidHandle;  // what the failing read says
constexpr int32_t SeekCode = -9;                   // what the failing seek says

// Introducer, descriptor and code size give KavErrRead whether the read fails or comes up short.
// Header, tables, label and sub-block sizes pass on the failing code, or give KavErrShortRead at
// the end of the file. EndsInsideData keeps 46 bytes, so only one of the three data bytes is left;
// the scan seeks over the data, and the loss shows as a short read, not as a seek error.
const ScanCase ScanCases[] = {
    {"HeaderReadFails", BaseGif, Fault::FailRead, RdHeader, ReadCode},
    {"HeaderShort", BaseGif, Fault::Truncate, 12, KavErrShortRead},
    {"GlobalTableReadFails", BaseGif, Fault::FailRead, RdGlobal, ReadCode},
    {"GlobalTableShort", BaseGif, Fault::Truncate, 16, KavErrShortRead},
    {"IntroducerReadFails", BaseGif, Fault::FailRead, RdIntro1, KavErrRead},
    {"EndsAfterGlobalTable", BaseGif, Fault::Truncate, 19, KavErrRead},
    {"LabelReadFails", BaseGif, Fault::FailRead, RdLabel, ReadCode},
    {"EndsAfterExtensionIntroducer", BaseGif, Fault::Truncate, 20, KavErrShortRead},
    {"ExtensionSkipFails", BaseGif, Fault::FailSeek, 0, KavErrSeek},
    {"EndsRightAfterExtension", BaseGif, Fault::Truncate, 27, KavErrRead},
    {"IntroducerAfterExtensionFails", BaseGif, Fault::FailRead, RdIntro2, KavErrRead},
    {"DescriptorReadFails", BaseGif, Fault::FailRead, RdDescriptor, KavErrRead},
    {"DescriptorShort", BaseGif, Fault::Truncate, 31, KavErrRead},
    {"LocalTableReadFails", BaseGif, Fault::FailRead, RdLocal, ReadCode},
    {"LocalTableShort", BaseGif, Fault::Truncate, 40, KavErrShortRead},
    {"CodeSizeReadFails", BaseGif, Fault::FailRead, RdCodeSize, KavErrRead},
    {"EndsBeforeCodeSize", BaseGif, Fault::Truncate, 43, KavErrRead},
    {"SubBlockSizeReadFails", BaseGif, Fault::FailRead, RdSubBlock, ReadCode},
    {"EndsBeforeSubBlockSize", BaseGif, Fault::Truncate, 44, KavErrShortRead},
    {"EndsInsideData", BaseGif, Fault::Truncate, 46, KavErrShortRead},
    {"DataSkipFails", BaseGif, Fault::FailSeek, 1, KavErrSeek},
    {"TerminatorReadFails", BaseGif, Fault::FailRead, RdTerminator, ReadCode},
    {"EndsAfterImageWithoutTrailer", BaseGif, Fault::Truncate, 49, KavErrRead},
    {"TrailerReadFails", BaseGif, Fault::FailRead, RdTrailer, KavErrRead},
    {"Valid", BaseGif, Fault::None, 0, 0},
    {"Gif87aValid", [] { return Signature("GIF87a"); }, Fault::None, 0, 0},
    {"FifthByte8", [] { return Signature("GIF88a"); }, Fault::None, 0, KavErrNotGif},
    {"SixthByteB", [] { return Signature("GIF89b"); }, Fault::None, 0, KavErrNotGif},
    {"NotGifAtAll", [] { return Signature("\x89PNG\r\n"); }, Fault::None, 0, KavErrNotGif},
    {"TrailerBeforeFirstImage", TrailerFirst, Fault::None, 0, KavErrNotGif},
    {"StrayZeroWhereTrailerIsDue", StrayAfterTwoImages, Fault::None, 0, KavErrNotGif},
    {"StrayIntroducerFirst", StrayIntroducerFirst, Fault::None, 0, KavErrNotGif},
};

class ScanFailures : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanFailures, GiveTheCodeOfTheTable) {
    const ScanCase &c = GetParam();
    RecordedDocument d;
    std::vector<uint8_t> bytes = c.make();
    // The length kept is also the offset of the first missing byte: 12 drops the last byte of the
    // 13-byte header.
    if (c.fault == Fault::Truncate) bytes.resize(static_cast<size_t>(c.at));
    d.io.files["f"] = bytes;
    d.OpenDirect("f");
    if (c.fault == Fault::FailRead) d.io.Fail(IoCall::Read, ReadCode, c.at);
    if (c.fault == Fault::FailSeek) d.io.Fail(IoCall::Seek, SeekCode, c.at);

    EXPECT_EQ(GifScanStream(d.doc), c.expected);
    // After a failed read the position is unknown, and -1 records that.
    if (c.fault == Fault::FailRead) {
        EXPECT_EQ(d.doc->filePos, -1);
    }
    // The document stores whatever the seek returned, even a negative code, while the caller gets
    // KavErrSeek.
    if (c.fault == Fault::FailSeek) {
        EXPECT_EQ(d.doc->filePos, SeekCode);
    }
    EXPECT_EQ(d.io.Count(IoCall::Write), 0);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ScanFailures, ::testing::ValuesIn(ScanCases),
                         [](const ::testing::TestParamInfo<ScanCase> &i) { return std::string(i.param.name); });

class Scans : public ::testing::Test {
protected:
    int32_t Scan(const std::vector<uint8_t> &bytes) {
        d.io.files["f"] = bytes;
        d.OpenDirect("f");
        return GifScanStream(d.doc);
    }
    RecordedDocument d;
};

TEST_F(Scans, StartSeekFailsUnlessItLandsOnZero) {
    d.io.files["f"] = BaseGif();
    d.OpenDirect("f");
    // With a position other than 0 the scan must first seek back to the start. In the table cases
    // no such seek is made, which is why seek 0 there is the extension skip.
    d.doc->filePos = 30;  // a belief left from earlier transfers
    // 5 is no error code, but it is not the offset asked for either, so it has to count as a
    // failure.
    d.io.Fail(IoCall::Seek, 5);
    EXPECT_EQ(GifScanStream(d.doc), KavErrSeek);
    d.io.Fail(IoCall::Seek, SeekCode);
    EXPECT_EQ(GifScanStream(d.doc), KavErrSeek);
    EXPECT_EQ(GifScanStream(d.doc), 0);
    // Each failed scan stopped at its one seek, calls 0 and 1, so call 2 is the start seek of the
    // scan that succeeded.
    EXPECT_EQ(d.io.calls[2].kind, IoCall::Seek);
    EXPECT_EQ(d.io.calls[2].arg2, IoSeekStart);
}

TEST_F(Scans, IndexesImagesBehindTheirExtensionsAndEndsAfterTheirTerminators) {
    GifBuilder g;
    // 0xF7 means a 256-entry table with colour resolution 7, already the highest, so the header
    // buffer can be compared with the file unchanged further down.
    g.Header("GIF89a", 10, 10, 0xF7).ColorTable(256).Application().Comment("x").GraphicControl();
    const int32_t start1 = g.Here();
    // 600 bytes framed as 255 + 255 + 90 make three sub-blocks, hence the three seeks counted for
    // this image.
    g.Descriptor(0, 0, 10, 10, 0x87).ColorTable(256).Data(8, PatternBytes(600), {255, 255, 90});
    const int32_t end1 = g.Here();
    g.GraphicControl().PlainText().Extension(0x42, {{1, 2, 3}, {4}});  // an unknown label
    const int32_t start2 = g.Here();
    g.SimpleImage(3, 3, {1, 2});
    const int32_t end2 = g.Here();
    g.Comment("after the last image").Trailer();

    ASSERT_EQ(Scan(g.Get()), 0);
    ASSERT_EQ(d.doc->pageCount, 2);
    EXPECT_EQ(PageStartOf(d.doc, 1), start1);
    EXPECT_EQ(PageEndOf(d.doc, 1), end1);
    EXPECT_EQ(PageStartOf(d.doc, 2), start2);
    EXPECT_EQ(PageEndOf(d.doc, 2), end2);
    EXPECT_EQ(std::memcmp(d.doc->header, g.Get().data(), 13 + 768), 0);
    // Image data is stepped over: every read is a header, a table, a
    // descriptor or a single byte, and each data sub-block costs one seek.
    for (const IoCall &c : d.io.calls) {
        // 1 is a single byte, 9 a descriptor, 13 the header and 768 a table of 256 three-byte
        // entries.
        if (c.kind == IoCall::Read) {
            EXPECT_TRUE(c.arg1 == 1 || c.arg1 == 9 || c.arg1 == 13 || c.arg1 == 768) << c.arg1;
        }
    }
    // Application 2 (fixed part, one sub-block), comment 1, graphic control
    // 1, first image 3, graphic control 1, plain text 2, unknown label 2,
    // second image 1, last comment 1.
    EXPECT_EQ(d.io.Count(IoCall::Seek), 2 + 1 + 1 + 3 + 1 + 2 + 2 + 1 + 1);
}

TEST_F(Scans, RaisesAColourResolutionBelowTheTableSizeInTheBufferOnly) {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0x80 | 0x20 | 0x08 | 7).ColorTable(256).SimpleImage(1, 1, {1}).Trailer();
    ASSERT_EQ(Scan(g.Get()), 0);
    // The resolution bits go from 2 (0x20) to 7 (0x70) to match size field 7, so 0xAF becomes
    // 0xFF; the table and sort flags stay.
    EXPECT_EQ(d.doc->header[10], 0x80 | 0x70 | 0x08 | 7);
    EXPECT_EQ(d.io.files["f"][10], 0x80 | 0x20 | 0x08 | 7);
}

TEST_F(Scans, LeavesThePackedByteWithoutAGlobalTable) {
    GifBuilder g;
    // 0x27 has resolution 2 below size 7 as well, but bit 0x80 is clear, so nothing is raised. The
    // image then starts right behind the 13-byte header.
    g.Header("GIF87a", 1, 1, 0x27).SimpleImage(1, 1, {1}).Trailer();
    ASSERT_EQ(Scan(g.Get()), 0);
    EXPECT_EQ(d.doc->header[10], 0x27);
    EXPECT_EQ(d.doc->pageCount, 1);
    EXPECT_EQ(PageStartOf(d.doc, 1), 13);
}

TEST_F(Scans, IndexesTheFirst256ImagesAndChecksTheRest) {
    GifBuilder g;
    g.Header("GIF89a", 2, 2, 0);
    std::vector<int32_t> starts, ends;
    for (int i = 0; i < 300; ++i) {
        starts.push_back(g.Here());
        // The cast wraps after 255, which does no harm because only offsets are compared.
        g.SimpleImage(2, 2, {static_cast<uint8_t>(i)});
        ends.push_back(g.Here());
    }
    g.Trailer();
    ASSERT_EQ(Scan(g.Get()), 0);
    ASSERT_EQ(d.doc->pageCount, 256);
    for (int k = 1; k <= 256; ++k) {
        // Pages count from 1 and the vectors from 0, hence k - 1.
        ASSERT_EQ(PageStartOf(d.doc, k), starts[k - 1]) << k;
        ASSERT_EQ(PageEndOf(d.doc, k), ends[k - 1]) << k;
    }
    // Past the last indexed image the stream is still walked to the trailer.
    std::vector<uint8_t> bad = g.Get();
    // The last byte is the trailer, behind 44 images that have no index entry; the error proves
    // the scan got that far.
    bad.back() = 0x00;
    EXPECT_EQ(Scan(bad), KavErrNotGif);
}

}  // namespace
