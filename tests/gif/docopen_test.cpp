// Document open and close: the open path with its scan and positioning, the
// create path with the default header, tag 2329, and closing.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/taghelpers.h"

namespace {

// In 0x81 the top bit announces a table and the low three bits hold 1, which means 2 to the power
// 1 + 1 = 4 entries, matching ColorTable(4).
std::vector<uint8_t> ThreeImages() {
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x81).ColorTable(4);
    for (int i = 0; i < 3; ++i) g.GraphicControl().SimpleImage(8, 8, PatternBytes(30));
    g.Trailer();
    return g.Get();
}

// The recording table holds a three-image GIF under `name`, and tag 4104 names it.
void NameThreeImages(RecordedDocument &d, const std::string &name = "a.gif") {
    d.io.files[name] = ThreeImages();
    d.SetName(name);
}

TEST(DocOpen, ExistingGifIsScannedAndLeftAtOffsetZero) {
    RecordedDocument d;
    NameThreeImages(d, "three.gif");
    d.SetValue(TagFileFormat, 0);

    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 3);
    EXPECT_EQ(d.doc->creating, 0);
    EXPECT_EQ(d.doc->headerValid, 1);
    EXPECT_EQ(d.doc->filePos, 0);
    EXPECT_EQ(TagValue(d.Tags(), TagFileFormat), 0x80000);
    EXPECT_EQ(KavGifError(d.doc), 0);
    // One positioning at the end, then back to the start.
    ASSERT_GE(d.io.calls.size(), 3u);
    const IoCall &end = d.io.calls[d.io.calls.size() - 2];
    const IoCall &start = d.io.calls.back();
    EXPECT_EQ(end.kind, IoCall::Seek);
    EXPECT_EQ(end.arg2, IoSeekEnd);
    EXPECT_EQ(end.arg1, 0);
    EXPECT_EQ(start.kind, IoCall::Seek);
    EXPECT_EQ(start.arg2, IoSeekStart);
    EXPECT_EQ(start.result, 0);
    EXPECT_EQ(d.io.Count(IoCall::Create), 0);
}

TEST(DocOpen, MissingFileIsCreatedWithTheDefaultHeader) {
    RecordedDocument d;
    d.SetName("new.gif");
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 0);
    EXPECT_EQ(d.doc->creating, 1);
    // The default header sits in memory, but headerValid stays 0 because it was not read from a
    // file.
    EXPECT_EQ(d.doc->headerValid, 0);
    EXPECT_EQ(PageStartOf(d.doc, 1), 0);
    // A GIF87a signature, width 1 and height 1 with the low byte first, then zero for the packed
    // field, background and aspect: no colour table.
    const uint8_t expected[13] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(d.doc->header, expected, 13), 0);
    ASSERT_EQ(d.io.calls.size(), 2u);  // the failed open and the create; nothing is written yet
    EXPECT_EQ(d.io.calls[1].kind, IoCall::Create);
    EXPECT_TRUE(d.io.files.count("new.gif"));
}

TEST(DocOpen, NotAGifIsClosedAndNothingIsCreated) {
    RecordedDocument d;
    // Fourteen bytes fill a 13-byte header, so the signature decides. The successful close that
    // follows must not overwrite the error code, which is read back after it.
    d.io.files["x.png"] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
    d.SetName("x.png");
    EXPECT_EQ(KavGifDocOpen(d.doc), KavErrNotGif);
    EXPECT_EQ(KavGifError(d.doc), KavErrNotGif);
    EXPECT_EQ(d.doc->fileHandle, -1);
    EXPECT_EQ(d.io.Count(IoCall::Close), 1);
    EXPECT_EQ(d.io.Count(IoCall::Create), 0);
    EXPECT_EQ(d.io.OpenHandles(), 0u);
}

// A file of zero bytes exists, so it is not treated as missing: the header read fails, the handle
// is released and no header is written into it.
TEST(DocOpen, EmptyFileIsAShortRead) {
    RecordedDocument d;
    d.io.files["empty.gif"] = {};
    d.SetName("empty.gif");
    EXPECT_EQ(KavGifDocOpen(d.doc), KavErrShortRead);
    EXPECT_EQ(d.io.OpenHandles(), 0u);
    EXPECT_EQ(d.io.files["empty.gif"].size(), 0u);
}

TEST(DocOpen, SeekToTheStartFollowsAFailedSeekToTheEnd) {
    RecordedDocument d;
    NameThreeImages(d, "three.gif");
    // Three images at two seeks each use up the 6 that are let through, so the seventh, to the end
    // of the file, returns -7. The open ignores that result and still seeks to the start.
    d.io.Fail(IoCall::Seek, -7, 6);  // the scan seeks twice per image: extension and data
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(d.io.calls.back().arg2, IoSeekStart);
    EXPECT_EQ(d.doc->filePos, 0);
}

// The value counts only when hasValue is set, and hasValue only when present is set.
struct NotOpenableCase {
    const char *name;
    bool present;
    bool hasValue;
    int32_t value;
    bool refused;
};

void PrintTo(const NotOpenableCase &c, std::ostream *os) { *os << c.name; }

class NotOpenableTag : public ::testing::TestWithParam<NotOpenableCase> {};

TEST_P(NotOpenableTag, RefusesOnlyANonZeroValue) {
    const NotOpenableCase &c = GetParam();
    RecordedDocument d;
    NameThreeImages(d);
    if (c.present) {
        if (c.hasValue) AddTag(d.Tags(), TagNotOpenable, TagTypeLong, c.value);
        else AddTag(d.Tags(), TagNotOpenable, TagTypeLong);
    }
    d.doc->lastError = -1111;
    const int rc = KavGifDocOpen(d.doc);
    if (c.refused) {
        EXPECT_EQ(rc, KavErrNotGif);
        EXPECT_EQ(KavGifError(d.doc), -1111);
        EXPECT_TRUE(d.io.calls.empty());
        EXPECT_EQ(d.doc->fileHandle, -1);
    } else {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(KavGifDocPageCount(d.doc), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NotOpenableTag,
                         ::testing::Values(NotOpenableCase{"Absent", false, false, 0, false},
                                           NotOpenableCase{"NoValue", true, false, 0, false},
                                           NotOpenableCase{"Zero", true, true, 0, false},
                                           NotOpenableCase{"One", true, true, 1, true},
                                           NotOpenableCase{"Negative", true, true, -1, true}),
                         [](const ::testing::TestParamInfo<NotOpenableCase> &i) { return std::string(i.param.name); });

// The handle is given up even when the table's close fails. The second close therefore finds no
// file and returns 0 instead of closing the same handle again.
TEST(DocClose, ClosesTheFileOnceAndReportsAFailedClose) {
    RecordedDocument d;
    EXPECT_EQ(KavGifDocClose(d.doc), 0);  // no file
    EXPECT_TRUE(d.io.calls.empty());
    NameThreeImages(d);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    // The log is emptied after the open, so the count of 1 at the end covers the two closes below
    // and nothing earlier.
    d.io.ClearCalls();
    d.io.Fail(IoCall::Close, KavErrClose);
    EXPECT_EQ(KavGifDocClose(d.doc), KavErrClose);
    EXPECT_EQ(KavGifError(d.doc), KavErrClose);
    EXPECT_EQ(d.doc->fileHandle, -1);
    EXPECT_EQ(KavGifDocClose(d.doc), 0);
    EXPECT_EQ(d.io.Count(IoCall::Close), 1);
    // What the open left stays until the next open.
    EXPECT_EQ(KavGifDocPageCount(d.doc), 3);
    EXPECT_EQ(d.doc->headerValid, 1);
}

// The page count must be 3 again and not 6: the second scan replaces what the first one left. One
// open handle shows that the first was released.
TEST(DocClose, ReopenAfterCloseScansAgain) {
    RecordedDocument d;
    NameThreeImages(d);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    ASSERT_EQ(KavGifDocClose(d.doc), 0);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 3);
    EXPECT_EQ(d.io.OpenHandles(), 1u);
}

TEST(DocClose, FreeClosesAnOpenFile) {
    RecordedDocument d;
    NameThreeImages(d);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifFree(d.doc), 0);
    // The document is gone, so the fixture must not keep a pointer to it. The recording table
    // belongs to the fixture and can still be asked for its open handles.
    d.doc = nullptr;
    EXPECT_EQ(d.io.OpenHandles(), 0u);
}

}  // namespace
