// A host that asks (document tag 2340) gets the whole images of a stream
// that breaks, and learns where it broke and how many images it holds; one
// that does not ask sees the stream refused as before.
#include <gtest/gtest.h>

#include <optional>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/namedgif.h"
#include "support/taghelpers.h"

namespace {

// Three images behind extensions of several kinds, the last with a local
// colour table, with each image's data and where it ends.
struct Sample {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> imageEnd;
    std::vector<std::vector<uint8_t>> data;
};

Sample ThreeImages() {
    Sample s;
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x81).ColorTable(4).Application();
    for (int i = 0; i < 3; ++i) {
        if (i == 1) g.Comment("between");
        g.GraphicControl();
        s.data.push_back(PatternBytes(40 + 300 * i, static_cast<uint8_t>(i)));
        g.Descriptor(0, 0, 8, 8, i == 2 ? 0x80 : 0);
        if (i == 2) g.ColorTable(2);
        g.Data(2, s.data.back());
        s.imageEnd.push_back(g.Here());
    }
    g.Trailer();
    s.bytes = g.Get();
    return s;
}

// The host's request: the tag, added to the document's list.
void AskForWholeImages(RecordedDocument &d) {
    ASSERT_EQ(TagListAdd(d.Tags(), TagNew(TagKeepWholeImages, TagTypeLong, 0)), 0);
    d.SetValue(TagKeepWholeImages, 1);
}

struct Opened {
    int result = 0;
    int pages = 0;
    std::vector<std::vector<uint8_t>> data;
    std::optional<int32_t> images, wholeEnd, streamBreak;
    int writeOpen = 0;
};

Opened OpenKeeping(const std::vector<uint8_t> &file, bool keep) {
    Opened o;
    RecordedDocument d;
    d.io.files["a.gif"] = file;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, 0);  // read only: a refused file is not replaced by a new one
    if (keep) AskForWholeImages(d);
    o.result = KavGifDocOpen(d.doc);
    if (o.result != 0) return o;
    o.pages = KavGifDocPageCount(d.doc);
    std::vector<PageData> pages;
    EXPECT_EQ(ReadOpenedGifDocument(d.doc, pages), 0);
    for (const PageData &p : pages) o.data.push_back(p.data);
    o.images = TagValue(d.Tags(), TagImagesInStream);
    o.wholeEnd = TagValue(d.Tags(), TagWholeImagesEnd);
    o.streamBreak = TagValue(d.Tags(), TagStreamBreak);
    GifPage *page = nullptr;
    o.writeOpen = KavGifPageOpen(d.doc, &page, o.pages + 1, 1);
    if (o.writeOpen == 0) KavGifPageClose(page);
    return o;
}

// Every cut of the file, and the file without its trailer: with the tag,
// each whole image before the cut opens, byte for byte, and the report says
// where the whole part ends and the stream broke; without it, the cut file
// is refused as it always was.
TEST(WholeImages, EveryCutKeepsTheImagesBeforeIt) {
    const Sample s = ThreeImages();
    for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> file(s.bytes.begin(), s.bytes.begin() + static_cast<long>(cut));
        EXPECT_LT(OpenKeeping(file, false).result, 0);
        size_t whole = 0;
        while (whole < s.imageEnd.size() && static_cast<size_t>(s.imageEnd[whole]) <= cut) ++whole;
        const Opened o = OpenKeeping(file, true);
        if (whole == 0) {
            EXPECT_LT(o.result, 0);
            continue;
        }
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.pages, static_cast<int>(whole));
        EXPECT_EQ(o.data, std::vector<std::vector<uint8_t>>(s.data.begin(), s.data.begin() + static_cast<long>(whole)));
        EXPECT_EQ(o.images, static_cast<int32_t>(whole));
        EXPECT_EQ(o.wholeEnd, s.imageEnd[whole - 1]);
        // The break lies behind the whole part: where the block being read
        // began, or where the next one was due (past the end of a file cut
        // inside an extension that is skipped by its fixed size).
        ASSERT_TRUE(o.streamBreak.has_value());
        EXPECT_GE(*o.streamBreak, s.imageEnd[whole - 1]);
        EXPECT_LE(*o.streamBreak, static_cast<int32_t>(cut) + 13);
        EXPECT_EQ(o.writeOpen, KavErrNotGif) << "a broken stream took a write page";
    }
}

TEST(WholeImages, AWholeStreamReportsNothingAndTakesWritePages) {
    const Opened o = OpenKeeping(ThreeImages().bytes, true);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.pages, 3);
    EXPECT_FALSE(o.images.has_value());
    EXPECT_FALSE(o.streamBreak.has_value());
    EXPECT_EQ(o.writeOpen, 0);
}

TEST(WholeImages, ABlockThatDoesNotParseBreaksTheStreamThere) {
    Sample s = ThreeImages();
    s.bytes.back() = 0x00;  // a stray byte where the trailer is due
    const Opened o = OpenKeeping(s.bytes, true);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.pages, 3);
    EXPECT_EQ(o.streamBreak, s.imageEnd[2]);
    EXPECT_EQ(OpenKeeping(s.bytes, false).result, KavErrNotGif);
}

TEST(WholeImages, MoreImagesThanTheIndexAreCounted) {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0x80).ColorTable(2);
    for (int i = 0; i < 300; ++i) g.SimpleImage(1, 1, {static_cast<uint8_t>(i)});
    const int32_t end = g.Here();
    g.Trailer();
    const Opened o = OpenKeeping(g.Get(), true);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.pages, 256);
    EXPECT_EQ(o.images, 300);
    EXPECT_EQ(o.wholeEnd, end);
    EXPECT_EQ(o.streamBreak, -1);
    // Cut a few images before the end: fewer whole ones, 256 of them indexed.
    const Opened cut = OpenKeeping(g.Truncated(static_cast<size_t>(end) - 100), true);
    ASSERT_EQ(cut.result, 0);
    EXPECT_EQ(cut.pages, 256);
    EXPECT_GT(*cut.images, 256);
    EXPECT_LT(*cut.images, 300);
}

// A failed call is no damage of the file: the open fails whatever was asked.
TEST(WholeImages, AFailedReadIsNotABreak) {
    const Sample s = ThreeImages();
    RecordedDocument d;
    d.io.files["a.gif"] = s.bytes;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, 0);
    AskForWholeImages(d);
    d.io.Fail(IoCall::Read, KavErrRead, 30);
    EXPECT_LT(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(d.io.OpenHandles(), 0u);
}

}  // namespace
