// A host that asks for the whole GIF: every image of the stream as a page
// (document tag 2361), interlaced pages written as they are, the colour
// tables and header as the file has them (2362) and every extension block
// carried (2363). A copy made through the driver with all of them is the
// source, byte for byte, where the source frames its data in 255-byte
// sub-blocks.
#include <gtest/gtest.h>

#include <optional>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/namedgif.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"

namespace {

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

void SetTag(TagList *list, int number, int32_t value) {
    Tag *tag = TagListFind(list, number);
    if (!tag) tag = AddTag(list, number, TagTypeLong);
    ASSERT_EQ(TagSetValue(tag, value), 0);
}

// What a host asks for: the details and any of the three tags after them.
struct Ask {
    bool details = true;
    bool whole = false;
    bool tables = false;
    bool blocks = false;
};
constexpr Ask AskAll{true, true, true, true};

void AskFor(TagList *tags, const Ask &ask) {
    if (ask.details) SetTag(tags, TagReportGifDetails, 1);
    if (ask.whole) SetTag(tags, TagWholeStream, 1);
    if (ask.tables) SetTag(tags, TagKeepTables, 1);
    if (ask.blocks) SetTag(tags, TagCarryBlocks, 1);
}

// Opens `file` for reading, asking for `ask`: the open's result.
int OpenAsking(RecordedDocument &d, const std::vector<uint8_t> &file, const Ask &ask) {
    d.io.files["a.gif"] = file;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, 0);
    AskFor(d.Tags(), ask);
    return KavGifDocOpen(d.doc);
}

// The tags a copying host carries over, with the type it reads them as.
struct CopiedTag {
    int number;
    int type;
};
constexpr CopiedTag DocumentTags[] = {
    {TagLoopCount, TagTypeLong},        {TagBackgroundIndex, TagTypeLong},   {TagPixelAspect, TagTypeLong},
    {TagScreenWidth, TagTypeLong},      {TagScreenHeight, TagTypeLong},      {TagComment, TagTypeAscii},
    {TagColorResolution, TagTypeLong},  {TagGlobalTableSorted, TagTypeLong}, {TagGlobalColorMap, TagTypeShort},
    {TagTrailingBlocks, TagTypeAscii},
};
constexpr CopiedTag CopiedPageTags[] = {
    {TagPhotometric, TagTypeShort},       {TagColorMap, TagTypeShort},        {TagBitsPerSample, TagTypeLong},
    {TagXPosition, TagTypeLong},          {TagYPosition, TagTypeLong},        {TagImageWidth, TagTypeLong},
    {TagImageLength, TagTypeLong},        {TagCompression, TagTypeLong},      {TagGifVersion, TagTypeShort},
    {TagTransparentIndex, TagTypeLong},   {TagDelay, TagTypeLong},            {TagDisposal, TagTypeLong},
    {TagUserInput, TagTypeLong},          {TagColorTableEntries, TagTypeLong}, {TagLzwCodeSize, TagTypeLong},
    {TagColorTableSorted, TagTypeLong},   {TagLocalColorTable, TagTypeLong},  {TagBlocks, TagTypeAscii},
    {TagBlocksControlAt, TagTypeLong},
};

// Copies the tag's values from one list to the other, adding it there when
// missing; a tag the source lacks is left alone.
void CopyTag(TagList *from, TagList *to, const CopiedTag &t) {
    Tag *source = TagListFind(from, t.number);
    if (!source) return;
    int32_t count = 0;
    ASSERT_EQ(TagGetCount(source, &count), 0);
    std::vector<uint32_t> values(static_cast<size_t>(count) + 1);
    if (count > 0) {
        ASSERT_EQ(TagGetValues(source, 0, t.type, count, values.data()), 0);
    }
    Tag *target = TagListFind(to, t.number);
    if (!target) target = AddTag(to, t.number, t.type);
    ASSERT_EQ(TagSetCount(target, count), 0);
    if (count > 0) {
        ASSERT_EQ(TagSetValues(target, 0, t.type, count, values.data()), 0);
    }
}

struct Copy {
    int openResult = 0;
    int pages = 0;
    std::vector<uint8_t> bytes;
};

// Opens `source` asking for `ask` and takes its document tags and every
// page (tags and LZW bytes); then creates a file asking the same and writes
// them back, each page's bytes in one write. (The recording table serves
// one document at a time, so the two do not overlap.)
Copy CopyThroughDriver(const std::vector<uint8_t> &source, const Ask &ask) {
    Copy c;
    TagListPtr docTags = MakeTagList();
    std::vector<TagListPtr> pageTags;
    std::vector<std::vector<uint8_t>> pageData;
    {
        RecordedDocument in;
        c.openResult = OpenAsking(in, source, ask);
        if (c.openResult != 0) return c;
        c.pages = KavGifDocPageCount(in.doc);
        for (const CopiedTag &t : DocumentTags) CopyTag(in.Tags(), docTags.get(), t);
        for (int k = 1; k <= c.pages; ++k) {
            GifPage *read = nullptr;
            EXPECT_EQ(KavGifPageOpen(in.doc, &read, k, 0), 0);
            if (!read) return c;
            pageTags.push_back(MakeTagList());
            for (const CopiedTag &t : CopiedPageTags) CopyTag(PageTags(read), pageTags.back().get(), t);
            pageData.push_back(ReadPage(read));
            KavGifPageClose(read);
        }
    }
    RecordedDocument out;
    out.SetName("out.gif");
    AskFor(out.Tags(), ask);
    for (const CopiedTag &t : DocumentTags) CopyTag(docTags.get(), out.Tags(), t);
    EXPECT_EQ(KavGifDocOpen(out.doc), 0);
    for (int k = 1; k <= c.pages; ++k) {
        GifPage *write = nullptr;
        EXPECT_EQ(KavGifPageOpen(out.doc, &write, k, 1), 0);
        if (!write) break;
        for (const CopiedTag &t : CopiedPageTags) CopyTag(pageTags[k - 1].get(), PageTags(write), t);
        const std::vector<uint8_t> &data = pageData[k - 1];
        EXPECT_EQ(KavGifPageWrite(write, data.data(), static_cast<uint32_t>(data.size())),
                  static_cast<int>(data.size()));
        EXPECT_EQ(KavGifPageClose(write), 0);
    }
    EXPECT_EQ(KavGifDocClose(out.doc), 0);
    c.bytes = out.io.files["out.gif"];
    return c;
}

// Every kind of block in every place: an interlaced first image with a
// sorted local table larger than its code size needs, a global table of 8
// sorted entries under a colour resolution of 1, a plain text block with
// the graphic control block that governs it, a graphic control block ahead
// of other blocks, an unknown label, an image without any table, blocks
// before the trailer.
std::vector<uint8_t> EveryBlockFile(const std::string &signature = "GIF89a") {
    GifBuilder g;
    g.Header(signature, 30, 20, 0x80 | 0x08 | 0x02, 5, 49).ColorTable(8);
    g.Extension(0xFF, {Bytes("NETSCAPE2.0"), {1, 3, 0}});
    g.Comment("made by hand");
    g.GraphicControl(0x05, 20, 7);
    g.Descriptor(1, 2, 10, 8, 0x80 | 0x40 | 0x20 | 0x03).ColorTable(16);
    g.Data(2, PatternBytes(600, 1));
    g.GraphicControl(0x00, 0, 0);
    g.Extension(0x01, {{0, 0, 0, 0, 20, 0, 10, 0, 8, 8, 1, 0}, Bytes("text on top")});
    g.Extension(0x99, {{1, 2, 3}});
    g.Descriptor(0, 0, 30, 20, 0).Data(3, PatternBytes(300, 2));
    g.GraphicControl(0x08, 4, 0xEE);  // an index byte without its flag
    g.Comment("after the control block");
    g.Extension(0xFF, {Bytes("XMP DataXMP"), {9, 9}, {8}});
    g.Descriptor(5, 5, 4, 4, 0).Data(8, PatternBytes(40, 3));
    g.Comment("last words");
    g.Extension(0xFE, {});
    g.Trailer();
    return g.Get();
}

// Every page's LZW bytes.
std::vector<std::vector<uint8_t>> PagesOf(const std::vector<uint8_t> &file) {
    PagedDocument d(file);
    std::vector<std::vector<uint8_t>> pages;
    for (int k = 1; k <= KavGifDocPageCount(d.Doc()); ++k) {
        GifPage *page = d.Open(k, 0);
        pages.push_back(ReadPage(page));
        KavGifPageClose(page);
    }
    return pages;
}

// A GIF87a file with blocks of the newer version (as old tools wrote them)
// keeps its version as well.
TEST(WholeGif, ACopyWithEveryTagIsTheSourceByteForByte) {
    for (const char *signature : {"GIF89a", "GIF87a"}) {
        const std::vector<uint8_t> source = EveryBlockFile(signature);
        const Copy c = CopyThroughDriver(source, AskAll);
        ASSERT_EQ(c.openResult, 0);
        EXPECT_EQ(c.pages, 3);
        EXPECT_EQ(c.bytes, source) << signature;
    }
}

// Blocks whose fixed part the scan takes as the standard sizes it (a
// graphic control block whose terminator is not 0, an application block
// whose size byte is not 11) go back as they stand.
TEST(WholeGif, BlocksOfOddShapesAreCopiedAsTheyStand) {
    GifBuilder g;
    g.Header("GIF89a", 2, 2, 0x80).ColorTable(2);
    g.Bytes({0x21, 0xF9, 4, 0x04, 9, 0, 0, 0x07});
    g.Bytes({0x21, 0xFF, 9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', '3', 2, 'x', 'y', 0});
    g.Descriptor(0, 0, 2, 2, 0).Data(2, {1, 2});
    g.Trailer();
    const std::vector<uint8_t> source = g.Get();
    const Copy c = CopyThroughDriver(source, AskAll);
    ASSERT_EQ(c.openResult, 0);
    EXPECT_EQ(c.bytes, source);
}

// Each tag left out costs the copy what it keeps, and nothing else: the
// copy still reads as the same images.
TEST(WholeGif, ACopyWithoutOneTagLosesWhatItKeeps) {
    const std::vector<uint8_t> source = EveryBlockFile();
    const Copy all = CopyThroughDriver(source, AskAll);
    Ask noTables = AskAll, noBlocks = AskAll;
    noTables.tables = false;
    noBlocks.blocks = false;
    for (const Ask &ask : {noTables, noBlocks}) {
        const Copy c = CopyThroughDriver(source, ask);
        ASSERT_EQ(c.openResult, 0);
        EXPECT_NE(c.bytes, source);
        // Read back, its pages hold the same LZW bytes.
        EXPECT_EQ(PagesOf(c.bytes), PagesOf(source));
    }
    EXPECT_EQ(all.bytes, source);
}

// Opened with the tables and blocks asked for: the tags a host reads.
struct PageView {
    std::optional<int32_t> entries, codeSize, sorted, local, controlAt, bits, compression;
    std::vector<uint32_t> colorMap, blocks;
};

std::vector<PageView> View(const std::vector<uint8_t> &file, const Ask &ask, TagListPtr *docTags = nullptr) {
    std::vector<PageView> pages;
    RecordedDocument d;
    EXPECT_EQ(OpenAsking(d, file, ask), 0);
    for (int k = 1; k <= KavGifDocPageCount(d.doc); ++k) {
        GifPage *page = nullptr;
        EXPECT_EQ(KavGifPageOpen(d.doc, &page, k, 0), 0);
        if (!page) break;
        TagList *tags = PageTags(page);
        PageView v;
        v.entries = TagValue(tags, TagColorTableEntries);
        v.codeSize = TagValue(tags, TagLzwCodeSize);
        v.sorted = TagValue(tags, TagColorTableSorted);
        v.local = TagValue(tags, TagLocalColorTable);
        v.controlAt = TagValue(tags, TagBlocksControlAt);
        v.bits = TagValue(tags, TagBitsPerSample);
        v.compression = TagValue(tags, TagCompression);
        v.colorMap = TagValues(tags, TagColorMap, TagTypeShort);
        if (TagListFind(tags, TagBlocks)) v.blocks = TagValues(tags, TagBlocks, TagTypeAscii);
        pages.push_back(v);
        KavGifPageClose(page);
    }
    if (docTags) {
        *docTags = MakeTagList();
        for (const CopiedTag &t : DocumentTags) CopyTag(d.Tags(), docTags->get(), t);
    }
    return pages;
}

std::vector<uint32_t> AsValues(const std::vector<uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }

TEST(WholeGif, TablesAreReportedAtTheirOwnSize) {
    TagListPtr docTags;
    Ask ask;
    ask.tables = true;
    const std::vector<PageView> pages = View(EveryBlockFile(), ask, &docTags);
    ASSERT_EQ(pages.size(), 3u);
    // A local table of 16 entries under code size 2: the colour map keeps
    // all 16, bits per sample follows the code size for the host's codec.
    EXPECT_EQ(pages[0].entries, 16);
    EXPECT_EQ(pages[0].codeSize, 2);
    EXPECT_EQ(pages[0].bits, 2);
    EXPECT_EQ(pages[0].sorted, 1);
    EXPECT_EQ(pages[0].local, 1);
    EXPECT_EQ(pages[0].colorMap.size(), 48u);
    EXPECT_EQ(pages[0].compression, CompressionLzwInterlaced);
    // The global table of 8 under code sizes 3 and 8.
    for (int k : {1, 2}) {
        EXPECT_EQ(pages[k].entries, 8);
        EXPECT_EQ(pages[k].local, 0);
        EXPECT_EQ(pages[k].sorted, 1);
        EXPECT_EQ(pages[k].colorMap.size(), 24u);
    }
    EXPECT_EQ(pages[1].codeSize, 3);
    EXPECT_EQ(pages[2].codeSize, 8);
    EXPECT_EQ(pages[2].bits, 8);
    // The header's own colour resolution (1), not the one raised to the table.
    EXPECT_EQ(TagValue(docTags.get(), TagColorResolution), 1);
    EXPECT_EQ(TagValue(docTags.get(), TagGlobalTableSorted), 1);
    EXPECT_EQ(TagValues(docTags.get(), TagGlobalColorMap, TagTypeShort).size(), 24u);

    // Without the tag the same file reports the tables at the code size.
    const std::vector<PageView> plain = View(EveryBlockFile(), Ask{});
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].colorMap.size(), 12u);
    EXPECT_EQ(plain[2].colorMap.size(), 768u);
    EXPECT_FALSE(plain[0].entries || plain[0].codeSize || plain[0].local);
}

TEST(WholeGif, BlocksAreHandedOverWithTheImageTheyPrecede) {
    const std::vector<uint8_t> file = EveryBlockFile();
    TagListPtr docTags;
    Ask ask;
    ask.blocks = true;
    const std::vector<PageView> pages = View(file, ask, &docTags);
    ASSERT_EQ(pages.size(), 3u);
    // Page 1: the loop block, the comment and the graphic control block
    // the details report, which stands right after them.
    GifBuilder one;
    one.Extension(0xFF, {Bytes("NETSCAPE2.0"), {1, 3, 0}}).Comment("made by hand");
    const int32_t controlAt = static_cast<int32_t>(one.Size());
    one.GraphicControl(0x05, 20, 7);
    EXPECT_EQ(pages[0].blocks, AsValues(one.Get()));
    EXPECT_EQ(pages[0].controlAt, controlAt);
    // Page 2: the control block governs the text, not the image: all raw.
    GifBuilder two;
    two.GraphicControl(0x00, 0, 0);
    two.Extension(0x01, {{0, 0, 0, 0, 20, 0, 10, 0, 8, 8, 1, 0}, Bytes("text on top")});
    two.Extension(0x99, {{1, 2, 3}});
    EXPECT_EQ(pages[1].blocks, AsValues(two.Get()));
    EXPECT_FALSE(pages[1].controlAt.has_value());
    // Page 3: the control block came first.
    GifBuilder three;
    three.GraphicControl(0x08, 4, 0xEE);
    three.Comment("after the control block").Extension(0xFF, {Bytes("XMP DataXMP"), {9, 9}, {8}});
    EXPECT_EQ(pages[2].blocks, AsValues(three.Get()));
    EXPECT_EQ(pages[2].controlAt, 0);
    GifBuilder trailing;
    trailing.Comment("last words").Extension(0xFE, {});
    EXPECT_EQ(TagValues(docTags.get(), TagTrailingBlocks, TagTypeAscii), AsValues(trailing.Get()));

    // Not asked for, no page carries them.
    for (const PageView &v : View(file, Ask{})) EXPECT_TRUE(v.blocks.empty() && !v.controlAt);
}

// Page 1 of a new file asking for everything, with `blocks` carried.
GifPage *PageWithBlocks(RecordedDocument &d, const std::vector<uint8_t> &blocks) {
    d.SetName("new.gif");
    AskFor(d.Tags(), AskAll);
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.doc, &page, 1, 1), 0);
    if (!page) return nullptr;
    Tag *tag = AddTag(PageTags(page), TagBlocks, TagTypeAscii);
    EXPECT_EQ(TagSetCount(tag, static_cast<int>(blocks.size())), 0);
    EXPECT_EQ(TagSetValues(tag, 0, TagTypeAscii, static_cast<int>(blocks.size()), blocks.data()), 0);
    return page;
}

// The carried graphic control block goes out as it stands while the tags
// say what it says; a changed tag writes the tags' block in its place.
TEST(WholeGif, TheCarriedControlBlockFollowsTheTags) {
    GifBuilder g;
    g.Header("GIF89a", 2, 2, 0x80).ColorTable(2);
    g.Comment("c").GraphicControl(0x08, 4, 0xEE).Comment("d");
    g.Descriptor(0, 0, 2, 2, 0).Data(2, {1, 2});
    g.Trailer();
    const std::vector<uint8_t> source = g.Get();
    const size_t at = 13 + 6 + 5;  // header, table, first comment
    struct Case {
        std::vector<std::pair<int, int32_t>> tags;  // set on the read page before it is written
        std::vector<uint8_t> block;  // what stands at `at` then, empty: no control block
    };
    const Case cases[] = {
        {{}, {0x21, 0xF9, 4, 0x08, 4, 0, 0xEE, 0}},
        {{{TagDelay, 9}}, {0x21, 0xF9, 4, 0x08, 9, 0, 0, 0}},
        {{{TagTransparentIndex, 3}}, {0x21, 0xF9, 4, 0x09, 4, 0, 3, 0}},
    };
    for (const Case &c : cases) {
        TagListPtr docTags, pageTags;
        std::vector<uint8_t> data;
        {
            RecordedDocument in;
            ASSERT_EQ(OpenAsking(in, source, AskAll), 0);
            docTags = MakeTagList();
            for (const CopiedTag &t : DocumentTags) CopyTag(in.Tags(), docTags.get(), t);
            GifPage *read = nullptr;
            ASSERT_EQ(KavGifPageOpen(in.doc, &read, 1, 0), 0);
            pageTags = MakeTagList();
            for (const CopiedTag &t : CopiedPageTags) CopyTag(PageTags(read), pageTags.get(), t);
            data = ReadPage(read);
            KavGifPageClose(read);
        }
        for (const auto &t : c.tags) SetTag(pageTags.get(), t.first, t.second);
        RecordedDocument out;
        out.SetName("out.gif");
        AskFor(out.Tags(), AskAll);
        for (const CopiedTag &t : DocumentTags) CopyTag(docTags.get(), out.Tags(), t);
        ASSERT_EQ(KavGifDocOpen(out.doc), 0);
        GifPage *write = nullptr;
        ASSERT_EQ(KavGifPageOpen(out.doc, &write, 1, 1), 0);
        for (const CopiedTag &t : CopiedPageTags) CopyTag(pageTags.get(), PageTags(write), t);
        ASSERT_EQ(KavGifPageWrite(write, data.data(), static_cast<uint32_t>(data.size())), 2);
        KavGifPageClose(write);
        KavGifDocClose(out.doc);
        const std::vector<uint8_t> &file = out.io.files["out.gif"];
        ASSERT_GE(file.size(), at + c.block.size());
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + at, file.begin() + at + c.block.size()), c.block);
        EXPECT_EQ(file.size(), source.size());
        if (c.tags.empty()) {
            EXPECT_EQ(file, source);
        }
    }
}

// Blocks a host hands over that are not whole extension blocks would make
// the file unreadable: the page is refused before anything is written.
TEST(WholeGif, BrokenCarriedBlocksAreRefused) {
    GifBuilder comment;
    comment.Comment("abc");
    struct Case {
        std::vector<uint8_t> blocks;
        std::optional<int32_t> controlAt;
    };
    const Case cases[] = {
        {{0x2C}, {}},                  // not an extension
        {{0x21, 0xFE, 3, 'a'}, {}},    // cut inside a sub-block
        {{0x21, 0xFE, 1, 'a'}, {}},    // no terminator
        {{0x21}, {}},                  // no label
        {comment.Get(), 2},            // the control block inside a block
        {comment.Get(), 99},           // or past them all
    };
    const uint8_t data[4] = {1, 2, 3, 4};
    for (const Case &c : cases) {
        RecordedDocument d;
        GifPage *page = PageWithBlocks(d, c.blocks);
        ASSERT_NE(page, nullptr);
        if (c.controlAt) {
            SetTag(PageTags(page), TagBlocksControlAt, *c.controlAt);
            SetTag(PageTags(page), TagDelay, 5);
        }
        EXPECT_EQ(KavGifPageWrite(page, data, 4), KavErrNotGif);
        KavGifPageClose(page);
        KavGifDocClose(d.doc);
        EXPECT_TRUE(d.io.files["new.gif"].empty());
    }
    // Whole blocks go in.
    RecordedDocument d;
    GifPage *page = PageWithBlocks(d, comment.Get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(KavGifPageWrite(page, data, 4), 4);
    KavGifPageClose(page);
}

// With the details, compression 50012 sets the interlace bit; the LZW
// bytes go out as given. Without them the bit stays clear as always.
TEST(WholeGif, AnInterlacedPageIsWrittenInterlaced) {
    for (bool details : {true, false}) {
        RecordedDocument d;
        d.SetName("new.gif");
        if (details) SetTag(d.Tags(), TagReportGifDetails, 1);
        ASSERT_EQ(KavGifDocOpen(d.doc), 0);
        const std::vector<uint8_t> data = PatternBytes(300, 9);
        for (int k = 1; k <= 2; ++k) {
            GifPage *page = nullptr;
            ASSERT_EQ(KavGifPageOpen(d.doc, &page, k, 1), 0);
            PageData spec;
            spec.bits = 4;
            spec.width = 6;
            spec.height = 5;
            spec.photometric = 3;
            spec.colorMap = ExactPalette(16, k);
            ASSERT_EQ(SetGifPageTags(page, spec), 0);
            SetPageTag(page, TagCompression, CompressionLzwInterlaced);
            ASSERT_EQ(KavGifPageWrite(page, data.data(), 300), 300);
            KavGifPageClose(page);
        }
        KavGifDocClose(d.doc);
        PagedDocument back(d.io.files["new.gif"]);
        ASSERT_EQ(KavGifDocPageCount(back.Doc()), 2);
        for (int k = 1; k <= 2; ++k) {
            GifPage *page = back.Open(k, 0);
            EXPECT_EQ(TagValue(PageTags(page), TagCompression), details ? CompressionLzwInterlaced : CompressionLzw);
            EXPECT_EQ(ReadPage(page), data);
            KavGifPageClose(page);
        }
    }
}

// The data of page k in the streams below.
std::vector<uint8_t> TinyData(int k) { return {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)}; }

// Writes pages 1 to n of tiny data into the new document: the first page
// number the driver refused to open, or 0.
int WriteTinyPages(GifDocument *doc, int n) {
    for (int k = 1; k <= n; ++k) {
        GifPage *page = nullptr;
        if (KavGifPageOpen(doc, &page, k, 1) != 0) return k;
        EXPECT_EQ(KavGifPageWrite(page, TinyData(k).data(), 2), 2);
        KavGifPageClose(page);
    }
    return 0;
}

// A stream of `n` one-pixel images, each with its own data and a graphic
// control block whose delay is its number.
std::vector<uint8_t> ManyImages(int n) {
    GifBuilder g;
    g.Header("GIF89a", 1, 1, 0x80).ColorTable(2);
    for (int i = 1; i <= n; ++i) {
        g.GraphicControl(0, static_cast<uint16_t>(i), 0);
        g.Descriptor(0, 0, 1, 1, 0).Data(2, TinyData(i));
    }
    g.Trailer();
    return g.Get();
}

TEST(WholeStream, EveryImageIsAPage) {
    const std::vector<uint8_t> file = ManyImages(700);
    Ask ask;
    ask.whole = true;
    RecordedDocument d;
    ASSERT_EQ(OpenAsking(d, file, ask), 0);
    ASSERT_EQ(KavGifDocPageCount(d.doc), 700);
    for (int k : {1, 256, 257, 513, 700}) {
        GifPage *page = nullptr;
        ASSERT_EQ(KavGifPageOpen(d.doc, &page, k, 0), 0) << k;
        EXPECT_EQ(ReadPage(page), TinyData(k));
        EXPECT_EQ(TagValue(PageTags(page), TagDelay), k) << "the details of a page past the old index";
        KavGifPageClose(page);
    }
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.doc, &page, 701, 0), KavErrInvalidParameter);
}

// Without the tag the index ends at 256 pages, reading and writing.
TEST(WholeStream, NotAskedForTheIndexEndsAt256) {
    RecordedDocument d;
    ASSERT_EQ(OpenAsking(d, ManyImages(300), Ask{false}), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 256);
    GifPage *page = nullptr;
    EXPECT_EQ(KavGifPageOpen(d.doc, &page, 257, 0), KavErrInvalidParameter);

    RecordedDocument w;
    w.SetName("new.gif");
    ASSERT_EQ(KavGifDocOpen(w.doc), 0);
    EXPECT_EQ(WriteTinyPages(w.doc, 257), 257);
    EXPECT_EQ(KavGifError(w.doc), KavErrInvalidParameter);
}

// Past the old index the scan reads ahead; a stream that breaks there is
// found where it breaks all the same, and a failed read fails the open.
TEST(WholeStream, ABreakPastTheOldIndexIsFoundWhereItIs) {
    const std::vector<uint8_t> whole = ManyImages(300);
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);  // inside image 300
    Ask ask;
    ask.whole = true;
    RecordedDocument d;
    SetTag(d.Tags(), TagKeepWholeImages, 1);
    ASSERT_EQ(OpenAsking(d, cut, ask), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 299);
    const int32_t image = static_cast<int32_t>((whole.size() - 20) / 300);  // bytes of one image
    EXPECT_EQ(TagValue(d.Tags(), TagImagesInStream), 299);
    EXPECT_EQ(TagValue(d.Tags(), TagWholeImagesEnd), static_cast<int32_t>(19 + 299 * image));
    // Image 300's graphic control block is whole; its separator is not.
    EXPECT_EQ(TagValue(d.Tags(), TagStreamBreak), static_cast<int32_t>(19 + 299 * image + GifControlBlockBytes));
    GifPage *page = nullptr;
    ASSERT_EQ(KavGifPageOpen(d.doc, &page, 299, 0), 0);
    EXPECT_EQ(ReadPage(page), TinyData(299));
    KavGifPageClose(page);

    // The file operations fail the scan's last read, past the old index:
    // the open fails.
    int reads = 0;
    {
        RecordedDocument probe;
        ASSERT_EQ(OpenAsking(probe, whole, ask), 0);
        int64_t lastCount = 0;
        for (const IoCall &c : probe.io.calls) {
            if (c.kind != IoCall::Read) continue;
            ++reads;
            lastCount = c.arg1;
        }
        EXPECT_GT(lastCount, 255) << "past the old index the scan reads in blocks";
    }
    RecordedDocument f;
    f.io.Fail(IoCall::Read, KavErrRead, reads - 1);
    EXPECT_EQ(OpenAsking(f, whole, ask), KavErrRead);
}

TEST(WholeStream, WritingGoesPastTheOldIndex) {
    Ask ask;
    ask.whole = true;
    RecordedDocument w;
    w.SetName("new.gif");
    AskFor(w.Tags(), ask);
    ASSERT_EQ(KavGifDocOpen(w.doc), 0);
    ASSERT_EQ(WriteTinyPages(w.doc, 600), 0);
    EXPECT_EQ(KavGifDocPageCount(w.doc), 600);
    KavGifDocClose(w.doc);
    const std::vector<uint8_t> file = w.io.files["new.gif"];
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.back(), 0x3B);

    RecordedDocument r;
    ASSERT_EQ(OpenAsking(r, file, ask), 0);
    ASSERT_EQ(KavGifDocPageCount(r.doc), 600);
    for (int k : {1, 300, 600}) {
        GifPage *page = nullptr;
        ASSERT_EQ(KavGifPageOpen(r.doc, &page, k, 0), 0);
        EXPECT_EQ(ReadPage(page), TinyData(k));
        KavGifPageClose(page);
    }
}

// The whole copy of a long stream, every tag asked for.
TEST(WholeStream, ACopyOfALongStreamIsTheSource) {
    const std::vector<uint8_t> source = ManyImages(400);
    const Copy c = CopyThroughDriver(source, AskAll);
    ASSERT_EQ(c.pages, 400);
    EXPECT_EQ(c.bytes, source);
}

}  // namespace

namespace {

// A page appended to a file with blocks before its trailer: the blocks
// move behind the new page, still right before the trailer.
TEST(WholeGif, BlocksBeforeTheTrailerFollowAnAppendedPage) {
    const std::vector<uint8_t> source = EveryBlockFile();
    std::vector<uint8_t> appended;
    {
        RecordedDocument d;
        d.io.files["a.gif"] = source;
        d.SetName("a.gif");
        AskFor(d.Tags(), AskAll);
        ASSERT_EQ(KavGifDocOpen(d.doc), 0);
        ASSERT_EQ(KavGifDocPageCount(d.doc), 3);
        GifPage *page = nullptr;
        ASSERT_EQ(KavGifPageOpen(d.doc, &page, 4, 1), 0);
        ASSERT_EQ(KavGifPageWrite(page, TinyData(4).data(), 2), 2);
        KavGifPageClose(page);
        EXPECT_EQ(KavGifDocClose(d.doc), 0);
        appended = d.io.files["a.gif"];
    }
    GifBuilder trailing;
    trailing.Comment("last words").Extension(0xFE, {});
    ASSERT_GT(appended.size(), trailing.Size() + 1);
    const std::vector<uint8_t> tail(appended.end() - static_cast<long>(trailing.Size()) - 1, appended.end() - 1);
    EXPECT_EQ(tail, trailing.Get());
    EXPECT_EQ(appended.back(), 0x3B);
    std::vector<std::vector<uint8_t>> pages = PagesOf(source);
    pages.push_back(TinyData(4));
    EXPECT_EQ(PagesOf(appended), pages);
}

}  // namespace
