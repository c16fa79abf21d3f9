// The GIF details a host asks for with document tag 2344: read from the
// file's loop, comment and graphic control blocks and its descriptors at no
// extra call of the file operations; a host that does not ask sees every
// call and tag as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/namedgif.h"
#include "support/taghelpers.h"

namespace {

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

// A loop block of either identifier with the given sub-blocks.
GifBuilder &Loop(GifBuilder &g, const std::vector<std::vector<uint8_t>> &subBlocks,
                 const std::string &id = "NETSCAPE2.0") {
    std::vector<std::vector<uint8_t>> blocks = {Bytes(id)};
    blocks.insert(blocks.end(), subBlocks.begin(), subBlocks.end());
    return g.Extension(0xFF, blocks);
}

// Every kind of detail: a 24 x 11 screen past every image's far edges,
// background 3 and aspect 49, a loop count of 7, two
// comments around the first image, which sits at 3, 4 with every field of
// its graphic control block set; the second image has no block, the third
// one without the transparency flag.
std::vector<uint8_t> DetailedFile() {
    GifBuilder g;
    g.Header("GIF89a", 24, 11, 0x91, 3, 49).ColorTable(4);
    Loop(g, {{1, 7, 0}});
    g.Comment("first");
    g.GraphicControl(0x0B, 150, 3).Descriptor(3, 4, 5, 5, 0).Data(2, PatternBytes(20));
    g.Comment("second");
    g.Descriptor(0, 0, 20, 10, 0).Data(2, PatternBytes(300));
    g.GraphicControl(0x04, 9, 2).Descriptor(7, 2, 4, 4, 0).Data(2, PatternBytes(9));
    g.Trailer();
    return g.Get();
}

void AskForDetails(RecordedDocument &d, int32_t value = 1) {
    ASSERT_EQ(TagListAdd(d.Tags(), TagNew(TagReportGifDetails, TagTypeLong, 0)), 0);
    d.SetValue(TagReportGifDetails, value);
}

// How the open of a file went, and every page's tags after it.
struct Opened {
    int result = 0;
    int pages = 0;
    std::vector<IoCall> calls;  // of the document open
    int docTags = 0;
    std::optional<int32_t> loop, background, aspect, screenWidth, screenHeight;
    std::optional<std::string> comment;
    struct Page {
        int result = 0;
        int tags = 0;
        std::optional<int32_t> left, top, transparent, delay, disposal, userInput;
    };
    std::vector<Page> page;
};

std::optional<std::string> CommentOf(TagList *tags) {
    Tag *tag = TagListFind(tags, TagComment);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return std::nullopt;
    std::string text(static_cast<size_t>(count), '?');
    EXPECT_EQ(TagGetValues(tag, 0, TagTypeAscii, count, &text[0]), 0);
    EXPECT_EQ(text.back(), '\0') << "the comment's count leaves out its NUL";
    text.pop_back();
    return text;
}

// Opens `file` without the tag (nullopt) or with the tag set to `ask`.
Opened Open(const std::vector<uint8_t> &file, std::optional<int32_t> ask) {
    Opened o;
    RecordedDocument d;
    d.io.files["a.gif"] = file;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, 0);  // read only
    if (ask) AskForDetails(d, *ask);
    o.result = KavGifDocOpen(d.doc);
    o.calls = d.io.calls;
    if (o.result != 0) return o;
    o.pages = KavGifDocPageCount(d.doc);
    o.docTags = TagListCount(d.Tags());
    o.loop = TagValue(d.Tags(), TagLoopCount);
    o.background = TagValue(d.Tags(), TagBackgroundIndex);
    o.aspect = TagValue(d.Tags(), TagPixelAspect);
    o.screenWidth = TagValue(d.Tags(), TagScreenWidth);
    o.screenHeight = TagValue(d.Tags(), TagScreenHeight);
    o.comment = CommentOf(d.Tags());
    for (int k = 1; k <= o.pages; ++k) {
        Opened::Page p;
        GifPage *page = nullptr;
        p.result = KavGifPageOpen(d.doc, &page, k, 0);
        if (p.result == 0) {
            auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
            p.tags = TagListCount(tags);
            p.left = TagValue(tags, TagXPosition);
            p.top = TagValue(tags, TagYPosition);
            p.transparent = TagValue(tags, TagTransparentIndex);
            p.delay = TagValue(tags, TagDelay);
            p.disposal = TagValue(tags, TagDisposal);
            p.userInput = TagValue(tags, TagUserInput);
            KavGifPageClose(page);
        }
        o.page.push_back(p);
    }
    return o;
}

constexpr int PageTagsWithoutDetails = 12;

// The document details of an open that went well.
void ExpectDocument(const Opened &o, int pages, int32_t loop, int32_t background, int32_t aspect,
                    const std::string &comment) {
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.pages, pages);
    EXPECT_EQ(o.loop, loop);
    EXPECT_EQ(o.background, background);
    EXPECT_EQ(o.aspect, aspect);
    EXPECT_EQ(o.comment, comment);
}

TEST(Details, ReadFromTheBlocksAndDescriptorsOfEveryImage) {
    const Opened o = Open(DetailedFile(), 1);
    ExpectDocument(o, 3, 7, 3, 49, "first\nsecond");
    // The screen descriptor's own size, not the reach of the images.
    EXPECT_EQ(o.screenWidth, 24);
    EXPECT_EQ(o.screenHeight, 11);
    if (o.page.size() != 3) return;

    const Opened::Page &first = o.page[0];
    EXPECT_EQ(first.left, 3);
    EXPECT_EQ(first.top, 4);
    EXPECT_EQ(first.transparent, 3);
    EXPECT_EQ(first.delay, 150);
    EXPECT_EQ(first.disposal, 2);
    EXPECT_EQ(first.userInput, 1);
    EXPECT_EQ(first.tags, PageTagsWithoutDetails + 4);

    const Opened::Page &second = o.page[1];
    EXPECT_EQ(second.left, 0);
    EXPECT_FALSE(second.transparent || second.delay || second.disposal || second.userInput);
    EXPECT_EQ(second.tags, PageTagsWithoutDetails);

    const Opened::Page &third = o.page[2];
    EXPECT_EQ(third.left, 7);
    EXPECT_EQ(third.top, 2);
    EXPECT_FALSE(third.transparent.has_value()) << "reported without the transparency flag";
    EXPECT_EQ(third.delay, 9);
    EXPECT_EQ(third.disposal, 1);
    EXPECT_EQ(third.userInput, 0);
}

// The calls of the open: what each did and where, not what it returned.
std::vector<std::tuple<int, int64_t, int64_t, int64_t>> Shape(const std::vector<IoCall> &calls) {
    std::vector<std::tuple<int, int64_t, int64_t, int64_t>> shape;
    for (const IoCall &c : calls) shape.emplace_back(c.kind, c.position, c.arg1, c.arg2);
    return shape;
}

// Without the tag, or with it 0, a file full of details opens with the calls
// and tags of a file read without them: positions 0, no detail tag on a
// page or on the document, its blocks skipped by seeking.
TEST(Details, NotAskedForTheyChangeNoCallAndNoTag) {
    const std::vector<uint8_t> file = DetailedFile();
    const Opened absent = Open(file, std::nullopt);
    const Opened zero = Open(file, 0);
    ASSERT_EQ(absent.result, 0);
    EXPECT_EQ(Shape(zero.calls), Shape(absent.calls));
    for (const Opened *o : {&absent, &zero}) {
        EXPECT_FALSE(o->loop || o->background || o->aspect || o->comment || o->screenWidth || o->screenHeight);
        EXPECT_EQ(o->docTags, absent.docTags + (o == &zero ? 1 : 0));  // the tag itself
        ASSERT_EQ(o->page.size(), 3u);
        for (const Opened::Page &p : o->page) {
            EXPECT_EQ(p.tags, PageTagsWithoutDetails);
            EXPECT_EQ(p.left, 0);
            EXPECT_EQ(p.top, 0);
        }
    }
    // The first image's graphic control block (after header, table, loop
    // block and first comment, then its introducer and label) is skipped.
    const int64_t controlAt = 13 + 12 + 19 + 9 + 2;
    bool skipped = false;
    for (const IoCall &c : absent.calls) skipped |= c.kind == IoCall::Seek && c.position == controlAt && c.arg1 == 6;
    EXPECT_TRUE(skipped) << "the block was not skipped as before";

    // Asked for, the same bytes are read in place of the skips: as many calls.
    const Opened asked = Open(file, 1);
    ASSERT_EQ(asked.calls.size(), absent.calls.size());
    for (size_t i = 0; i < asked.calls.size(); ++i) {
        const IoCall &was = absent.calls[i];
        const IoCall &is = asked.calls[i];
        EXPECT_EQ(is.position, was.position) << "call " << i;
        if (was.kind != is.kind) {
            EXPECT_EQ(was.kind, IoCall::Seek) << "call " << i;
            EXPECT_EQ(is.kind, IoCall::Read) << "call " << i;
            EXPECT_EQ(is.arg1, was.arg1) << "call " << i;
        }
    }
}

// Which block an image takes, and which loop count the file: a table of the
// blocks that stand before a single image at 1, 1.
struct BlockCase {
    const char *name;
    std::function<void(GifBuilder &)> before;
    std::optional<int32_t> delay;
    std::optional<int32_t> loop;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

const BlockCase BlockCases[] = {
    {"ControlRightBefore", [](GifBuilder &g) { g.GraphicControl(0, 5); }, 5, std::nullopt},
    {"TheLastOfTwoControls", [](GifBuilder &g) { g.GraphicControl(0, 5).GraphicControl(0, 6); }, 6, std::nullopt},
    {"ControlBehindOtherBlocks",
     [](GifBuilder &g) {
         g.GraphicControl(0, 8).Comment("c");
         Loop(g, {{1, 2, 1}});
     },
     8, 258},
    // The plain text block is what the control block governs.
    {"ControlOfAPlainText", [](GifBuilder &g) { g.GraphicControl(0, 5).PlainText(); }, std::nullopt, std::nullopt},
    {"ControlOfABadSize", [](GifBuilder &g) { g.Bytes({0x21, 0xF9, 5, 0, 5, 0, 0, 0}); }, std::nullopt, std::nullopt},
    {"ControlWithoutTerminator", [](GifBuilder &g) { g.Bytes({0x21, 0xF9, 4, 0, 5, 0, 0, 9}); }, std::nullopt,
     std::nullopt},
    {"OtherIdentifier", [](GifBuilder &g) { Loop(g, {{1, 4, 0}}, "ANIMEXTS1.0"); }, std::nullopt, 4},
    {"ForeignApplication", [](GifBuilder &g) { Loop(g, {{1, 4, 0}}, "XMP DataXMP"); }, std::nullopt, std::nullopt},
    {"LoopAfterAnotherSubBlock", [](GifBuilder &g) { Loop(g, {{2, 0, 1, 0, 0}, {1, 9, 0}}); }, std::nullopt, 9},
    {"TheFirstOfTwoLoops",
     [](GifBuilder &g) {
         Loop(g, {{1, 5, 0}});
         Loop(g, {{1, 6, 0}});
     },
     std::nullopt, 5},
    {"LoopSubBlockTooShort", [](GifBuilder &g) { Loop(g, {{1, 5}}); }, std::nullopt, std::nullopt},
    {"LoopForever", [](GifBuilder &g) { Loop(g, {{1, 0, 0}}); }, std::nullopt, 0},
};

class WhichBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(WhichBlock, TheImageAndTheFileTakeTheirOwn) {
    const BlockCase &c = GetParam();
    GifBuilder g;
    g.Header("GIF89a", 4, 4, 0x80).ColorTable(2);
    c.before(g);
    g.Descriptor(1, 1, 2, 2, 0).Data(2, PatternBytes(5));
    // A control block after the last image governs nothing.
    g.GraphicControl(0, 77).Trailer();
    const Opened o = Open(g.Get(), 1);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.page.size(), 1u);
    EXPECT_EQ(o.page[0].delay, c.delay);
    EXPECT_EQ(o.page[0].disposal.has_value(), c.delay.has_value());
    EXPECT_EQ(o.loop, c.loop);
    EXPECT_EQ(o.page[0].left, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, WhichBlock, ::testing::ValuesIn(BlockCases),
                         [](const ::testing::TestParamInfo<BlockCase> &i) { return std::string(i.param.name); });

// Cut anywhere, a file opens with the details to the same result and pages
// as without them: a block cut short is no detail, never a read past it.
TEST(Details, EveryCutEndsAsWithoutThem) {
    const std::vector<uint8_t> file = DetailedFile();
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
        const Opened without = Open(part, std::nullopt);
        const Opened with = Open(part, 1);
        EXPECT_EQ(with.result, without.result);
        EXPECT_EQ(with.pages, without.pages);
        EXPECT_EQ(with.calls.size(), without.calls.size());
    }
}

// Comment text is kept to GifCommentLimit bytes; the sub-blocks past it are
// skipped, the calls staying as many as without the details.
TEST(Details, ALongCommentIsCutAtItsBound) {
    std::vector<std::vector<uint8_t>> blocks;
    std::string expected;
    for (int i = 0; static_cast<int32_t>(expected.size()) < GifCommentLimit + 1000; ++i) {
        std::string block(255, static_cast<char>('a' + i % 26));
        blocks.push_back(Bytes(block));
        expected += block;
    }
    expected.resize(GifCommentLimit);
    GifBuilder g;
    g.Header("GIF89a", 4, 4, 0x80).ColorTable(2).Extension(0xFE, blocks).Comment("more");
    g.SimpleImage(4, 4, PatternBytes(5)).Trailer();
    const Opened with = Open(g.Get(), 1);
    const Opened without = Open(g.Get(), std::nullopt);
    ASSERT_EQ(with.result, 0);
    EXPECT_EQ(with.comment, expected);
    EXPECT_EQ(with.calls.size(), without.calls.size());
}

TEST(Details, AFileWithoutThemReportsOnlyItsScreen) {
    GifBuilder g;
    g.Header("GIF87a", 4, 4, 0x80).ColorTable(2).SimpleImage(4, 4, PatternBytes(5)).Trailer();
    const Opened o = Open(g.Get(), 1);
    ASSERT_EQ(o.result, 0);
    EXPECT_FALSE(o.loop.has_value());
    EXPECT_FALSE(o.comment.has_value());
    EXPECT_EQ(o.background, 0);
    EXPECT_EQ(o.aspect, 0);
    EXPECT_EQ(o.screenWidth, 4);
    EXPECT_EQ(o.screenHeight, 4);
    EXPECT_EQ(o.page[0].tags, PageTagsWithoutDetails);
}

// A host that reuses its document tags for another file does not see the
// first file's loop count or comment on the second.
TEST(Details, ADocumentReopenedOnAnotherFileLosesTheOldOnes) {
    RecordedDocument d;
    d.io.files["a.gif"] = DetailedFile();
    GifBuilder plain;
    plain.Header("GIF89a", 4, 4, 0x80).ColorTable(2).SimpleImage(4, 4, PatternBytes(5)).Trailer();
    d.io.files["b.gif"] = plain.Get();
    d.SetValue(TagOpenFlags, 0);
    AskForDetails(d);
    d.SetName("a.gif");
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(TagValue(d.Tags(), TagLoopCount), 7);
    EXPECT_EQ(KavGifDocClose(d.doc), 0);
    d.SetName("b.gif");
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_FALSE(TagValue(d.Tags(), TagLoopCount).has_value());
    EXPECT_FALSE(CommentOf(d.Tags()).has_value());
}

// A failing read while a detail block is read ends the open with its code,
// as any failed read of the scan does.
TEST(Details, AFailedReadOfABlockFailsTheOpen) {
    const std::vector<uint8_t> file = DetailedFile();
    const Opened clean = Open(file, 1);
    int reads = 0;
    for (const IoCall &c : clean.calls) reads += c.kind == IoCall::Read ? 1 : 0;
    for (int skip = 0; skip < reads; ++skip) {
        SCOPED_TRACE("read " + std::to_string(skip));
        RecordedDocument d;
        d.io.files["a.gif"] = file;
        d.SetName("a.gif");
        d.SetValue(TagOpenFlags, 0);
        AskForDetails(d);
        d.io.Fail(IoCall::Read, KavErrAccessDenied, skip);
        EXPECT_LT(KavGifDocOpen(d.doc), 0);
        EXPECT_EQ(d.io.OpenHandles(), 0u);
    }
}

// Writing. A page of the sessions below: 2 bits, 4 x 4, its own colours,
// the tags of the details it carries.
struct DetailPage {
    std::vector<std::pair<int, int32_t>> tags;  // also 286 and 287
};

PageData SmallPage(int seed) {
    PageData p;
    p.bits = 2;
    p.width = 4;
    p.height = 4;
    p.photometric = 3;
    p.colorMap = ExactPalette(4, seed);
    p.data = PatternBytes(static_cast<size_t>(10 + seed), static_cast<uint8_t>(seed));
    return p;
}

// Sets a page's or the document's tag, adding it when the list lacks it.
void SetTag(TagList *list, int number, int32_t value) {
    Tag *tag = TagListFind(list, number);
    if (!tag) tag = AddTag(list, number, TagTypeLong);
    ASSERT_EQ(TagSetValue(tag, value), 0);
}

// Writes pages `first` on into the open document; the first negative code
// of a write (0 when all went), each page closed.
int WritePages(GifDocument *doc, int first, const std::vector<DetailPage> &pages) {
    int failed = 0;
    for (size_t i = 0; i < pages.size() && failed == 0; ++i) {
        GifPage *page = nullptr;
        const int k = first + static_cast<int>(i);
        EXPECT_EQ(KavGifPageOpen(doc, &page, k, 1), 0);
        if (!page) return -1;
        auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
        EXPECT_EQ(SetGifPageTags(page, SmallPage(k)), 0);
        for (const auto &t : pages[i].tags) SetTag(tags, t.first, t.second);
        const std::vector<uint8_t> data = SmallPage(k).data;
        const int wrote = KavGifPageWrite(page, data.data(), static_cast<uint32_t>(data.size()));
        if (wrote < 0) failed = wrote == -1 ? KavGifError(doc) : wrote;
        KavGifPageClose(page);
    }
    return failed;
}

// A new file of `pages`, asked for the details or not, with the document
// tags given: the file's bytes, or empty when a write failed (its code in
// `failed`).
std::vector<uint8_t> WriteNew(bool ask, const std::vector<std::pair<int, int32_t>> &docTags,
                              const std::vector<DetailPage> &pages, const std::string &comment = "",
                              int *failed = nullptr, int *writes = nullptr) {
    RecordedDocument d;
    d.SetName("new.gif");
    if (ask) AskForDetails(d);
    for (const auto &t : docTags) SetTag(d.Tags(), t.first, t.second);
    if (!comment.empty()) AddTextTag(d.Tags(), TagComment, comment);
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    const int rc = WritePages(d.doc, 1, pages);
    EXPECT_EQ(KavGifDocClose(d.doc), 0);
    if (failed) *failed = rc;
    if (writes) *writes = d.io.Count(IoCall::Write);
    return rc == 0 ? d.io.files["new.gif"] : std::vector<uint8_t>{};
}

const std::vector<std::pair<int, int32_t>> SomeDocumentDetails = {
    {TagLoopCount, 2}, {TagBackgroundIndex, 1}, {TagPixelAspect, 17}, {TagScreenWidth, 9}, {TagScreenHeight, 8}};

const std::vector<DetailPage> SomePageDetails = {
    {{{TagDelay, 30}, {TagXPosition, 2}, {TagYPosition, 3}}},
    {{}},
    {{{TagTransparentIndex, 1}, {TagDisposal, 3}, {TagUserInput, 1}}},
};

std::vector<uint8_t> Slice(const std::vector<uint8_t> &file, size_t at, size_t n) {
    if (at + n > file.size()) return {};
    return {file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n)};
}

TEST(DetailsWritten, EveryDetailGoesWhereItBelongs) {
    const std::vector<uint8_t> file = WriteNew(true, SomeDocumentDetails, SomePageDetails, "hi there");
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ(Slice(file, 0, 6), Bytes("GIF89a"));
    EXPECT_EQ(file[6] | file[7] << 8, 9);
    EXPECT_EQ(file[8] | file[9] << 8, 8);
    EXPECT_EQ(file[11], 1);
    EXPECT_EQ(file[12], 17);
    // After the header and the 4-entry global table: loop block, comment,
    // page 1's control block, page 1's separator.
    std::vector<uint8_t> lead = {0x21, 0xFF, 11};
    for (char c : std::string("NETSCAPE2.0")) lead.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {3, 1, 2, 0, 0, 0x21, 0xFE, 8}) lead.push_back(b);
    for (char c : std::string("hi there")) lead.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {0, 0x21, 0xF9, 4, 0, 30, 0, 0, 0, 0x2C, 2, 0, 3, 0}) lead.push_back(b);
    EXPECT_EQ(Slice(file, 25, lead.size()), lead);

    const Opened o = Open(file, 1);
    ExpectDocument(o, 3, 2, 1, 17, "hi there");
    if (o.page.size() != 3) return;
    EXPECT_EQ(o.page[0].delay, 30);
    EXPECT_FALSE(o.page[0].transparent.has_value());
    EXPECT_EQ(o.page[0].left, 2);
    EXPECT_EQ(o.page[0].top, 3);
    EXPECT_EQ(o.page[1].tags, PageTagsWithoutDetails);
    EXPECT_EQ(o.page[2].transparent, 1);
    EXPECT_EQ(o.page[2].delay, 0);
    EXPECT_EQ(o.page[2].disposal, 3);
    EXPECT_EQ(o.page[2].userInput, 1);

    // And the pages' own tags and bytes, read as any host reads them.
    RecordedDocument r;
    r.io.files["a.gif"] = file;
    r.SetName("a.gif");
    r.SetValue(TagOpenFlags, 0);
    ASSERT_EQ(KavGifDocOpen(r.doc), 0);
    std::vector<PageData> pages;
    ASSERT_EQ(ReadOpenedGifDocument(r.doc, pages), 0);
    ASSERT_EQ(pages.size(), 3u);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(pages[static_cast<size_t>(k) - 1], SmallPage(k)) << "page " << k;
}

// A host that does not ask writes every byte as before, whatever detail
// tags its lists hold: a GIF87a of no extension.
TEST(DetailsWritten, NotAskedForTheFileIsAsBefore) {
    std::vector<DetailPage> plain(SomePageDetails.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        for (const auto &t : SomePageDetails[i].tags) {
            if (t.first == TagXPosition || t.first == TagYPosition) plain[i].tags.push_back(t);
        }
    }
    const std::vector<uint8_t> before = WriteNew(false, {}, plain);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Slice(before, 0, 6), Bytes("GIF87a"));
    EXPECT_EQ(WriteNew(false, SomeDocumentDetails, SomePageDetails, "hi there"), before);
    // Asked for with no detail but the positions given, only the screen's
    // size tells: it reaches page 1's far corner, 2 + 4 by 3 + 4.
    std::vector<uint8_t> asked = WriteNew(true, {}, plain);
    ASSERT_EQ(asked.size(), before.size());
    EXPECT_EQ(Slice(asked, 6, 4), (std::vector<uint8_t>{6, 0, 7, 0}));
    EXPECT_EQ(Slice(before, 6, 4), (std::vector<uint8_t>{4, 0, 4, 0}));
    std::copy(before.begin() + 6, before.begin() + 10, asked.begin() + 6);
    EXPECT_EQ(asked, before);
}

// A page appended to a file: its control block goes past the old trailer
// first, and the block's introducer over the old trailer last.
TEST(DetailsWritten, AnAppendedPageWritesItsIntroducerLast) {
    const std::vector<uint8_t> start = WriteNew(false, {}, {{{}}});
    ASSERT_FALSE(start.empty());
    const int64_t oldTrailer = static_cast<int64_t>(start.size()) - 1;
    RecordedDocument d;
    d.io.files["a.gif"] = start;
    d.SetName("a.gif");
    AskForDetails(d);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    ASSERT_EQ(KavGifDocPageCount(d.doc), 1);
    d.io.ClearCalls();
    ASSERT_EQ(WritePages(d.doc, 2, {{{{TagDelay, 12}, {TagTransparentIndex, 2}}}}), 0);
    ASSERT_EQ(KavGifDocClose(d.doc), 0);
    const IoCall *last = nullptr;
    for (const IoCall &c : d.io.calls) {
        if (c.kind == IoCall::Write) last = &c;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->position, oldTrailer);
    EXPECT_EQ(last->arg1, 1);
    const std::vector<uint8_t> &after = d.io.files["a.gif"];
    ASSERT_GT(after.size(), start.size());
    EXPECT_EQ(after[static_cast<size_t>(oldTrailer)], 0x21);
    EXPECT_EQ(Slice(after, 0, 6), Bytes("GIF89a"));
    EXPECT_EQ(Slice(after, 6, static_cast<size_t>(oldTrailer) - 6), Slice(start, 6, static_cast<size_t>(oldTrailer) - 6));
    const Opened o = Open(after, 1);
    ASSERT_EQ(o.pages, 2);
    EXPECT_FALSE(o.page[0].delay.has_value());
    EXPECT_EQ(o.page[1].delay, 12);
    EXPECT_EQ(o.page[1].transparent, 2);
}

struct RefusedCase {
    const char *name;
    bool documentTag;
    int number;
    int32_t value;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

const RefusedCase RefusedCases[] = {
    {"DelayPast16Bits", false, TagDelay, 65536},
    {"NegativeDelay", false, TagDelay, -1},
    {"DisposalPast3Bits", false, TagDisposal, 8},
    {"UserInputOf2", false, TagUserInput, 2},
    {"TransparentPast255", false, TagTransparentIndex, 256},
    {"NegativeTransparent", false, TagTransparentIndex, -1},
    {"LoopPast16Bits", true, TagLoopCount, 65536},
    {"BackgroundPast255", true, TagBackgroundIndex, 256},
    {"NegativeAspect", true, TagPixelAspect, -1},
    {"ScreenWidthPast16Bits", true, TagScreenWidth, 65536},
    {"NegativeScreenWidth", true, TagScreenWidth, -1},
    {"ScreenHeightPast16Bits", true, TagScreenHeight, 65536},
    // The 4-wide page's far edge would lie past any screen.
    {"LeftEdgePast16Bits", false, TagXPosition, 65533},
    {"TopEdgePast16Bits", false, TagYPosition, 65532},
};

class RefusedDetail : public ::testing::TestWithParam<RefusedCase> {};

// A value its field cannot hold is refused before anything is written.
TEST_P(RefusedDetail, NothingIsWritten) {
    const RefusedCase &c = GetParam();
    int failed = 0;
    int writes = -1;
    std::vector<std::pair<int, int32_t>> docTags;
    std::vector<DetailPage> pages(1);
    (c.documentTag ? docTags : pages[0].tags).push_back({c.number, c.value});
    WriteNew(true, docTags, pages, "", &failed, &writes);
    EXPECT_EQ(failed, KavErrNotGif);
    EXPECT_EQ(writes, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedDetail, ::testing::ValuesIn(RefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &i) { return std::string(i.param.name); });

// The logical screen's width and height as the file's bytes 6 to 9 hold them.
std::pair<int, int> ScreenOf(const std::vector<uint8_t> &file) {
    if (file.size() < 10) return {-1, -1};
    return {file[6] | file[7] << 8, file[8] | file[9] << 8};
}

struct ScreenCase {
    const char *name;
    std::vector<DetailPage> pages;  // each 4 x 4
    std::pair<int, int> asked, notAsked;
};

void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

const ScreenCase ScreenCases[] = {
    {"OnePageAtAnOffset", {{{{TagXPosition, 2}, {TagYPosition, 3}}}}, {6, 7}, {4, 4}},
    // Grown as the later pages are closed, never shrunk.
    {"ALaterPageFurtherRight", {{{}}, {{{TagXPosition, 10}, {TagYPosition, 1}}}, {{}}}, {14, 5}, {4, 4}},
    {"EachPageOneEdge",
     {{{{TagXPosition, 5}}}, {{{TagYPosition, 9}}}, {{{TagXPosition, 1}, {TagYPosition, 1}}}},
     {9, 13},
     {4, 4}},
    {"EdgesAtTheLimit", {{{{TagXPosition, 65531}, {TagYPosition, 65531}}}}, {65535, 65535}, {4, 4}},
};

class ScreenOfPositionedPages : public ::testing::TestWithParam<ScreenCase> {};

// With the details the screen reaches every page's far edges, so that a
// viewer clipping to it shows each frame whole; without them it is the
// largest page's size, as files were always written.
TEST_P(ScreenOfPositionedPages, ReachesEveryPagesFarEdgesOnlyWhenAsked) {
    const ScreenCase &c = GetParam();
    const std::vector<uint8_t> asked = WriteNew(true, {}, c.pages);
    const std::vector<uint8_t> notAsked = WriteNew(false, {}, c.pages);
    EXPECT_EQ(ScreenOf(asked), c.asked);
    EXPECT_EQ(ScreenOf(notAsked), c.notAsked);
    // The descriptors hold the positions either way.
    const Opened o = Open(asked, 1);
    ASSERT_EQ(o.pages, static_cast<int>(c.pages.size()));
    for (size_t i = 0; i < c.pages.size(); ++i) {
        int32_t left = 0, top = 0;
        for (const auto &t : c.pages[i].tags) (t.first == TagXPosition ? left : top) = t.second;
        EXPECT_EQ(o.page[i].left, left) << "page " << i + 1;
        EXPECT_EQ(o.page[i].top, top) << "page " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenOfPositionedPages, ::testing::ValuesIn(ScreenCases),
                         [](const ::testing::TestParamInfo<ScreenCase> &i) { return std::string(i.param.name); });

struct AskedScreenCase {
    const char *name;
    std::vector<std::pair<int, int32_t>> docTags;
    std::vector<DetailPage> pages;  // each 4 x 4
    std::pair<int, int> screen;
};

void PrintTo(const AskedScreenCase &c, std::ostream *os) { *os << c.name; }

const AskedScreenCase AskedScreenCases[] = {
    {"LargerThanEveryPage", {{TagScreenWidth, 20}, {TagScreenHeight, 12}}, {{{}}, {{{TagXPosition, 3}}}}, {20, 12}},
    {"SmallerThanPageOnesReach", {{TagScreenWidth, 3}, {TagScreenHeight, 5}}, {{{{TagXPosition, 2}, {TagYPosition, 3}}}}, {6, 7}},
    {"OnlyTheWidthGiven", {{TagScreenWidth, 30}}, {{{{TagXPosition, 1}, {TagYPosition, 5}}}}, {30, 9}},
    {"ALaterPageReachesPastIt",
     {{TagScreenWidth, 10}, {TagScreenHeight, 10}},
     {{{}}, {{{TagXPosition, 8}, {TagYPosition, 1}}}},
     {12, 10}},
    {"ZeroIsThePagesReach", {{TagScreenWidth, 0}, {TagScreenHeight, 0}}, {{{{TagYPosition, 2}}}}, {4, 6}},
    {"AtTheLimit", {{TagScreenWidth, 65535}, {TagScreenHeight, 65535}}, {{{}}}, {65535, 65535}},
};

class AskedScreen : public ::testing::TestWithParam<AskedScreenCase> {};

// A screen asked for in the document's tags is the least the written file
// has: it still reaches every page's far edges, and opened again the file
// reports the screen it holds. Not asked for the details, the tags change
// nothing.
TEST_P(AskedScreen, IsTheLeastTheFileHas) {
    const AskedScreenCase &c = GetParam();
    const std::vector<uint8_t> asked = WriteNew(true, c.docTags, c.pages);
    EXPECT_EQ(ScreenOf(asked), c.screen);
    const Opened o = Open(asked, 1);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.screenWidth, c.screen.first);
    EXPECT_EQ(o.screenHeight, c.screen.second);
    EXPECT_EQ(WriteNew(false, c.docTags, c.pages), WriteNew(false, {}, c.pages));
}

INSTANTIATE_TEST_SUITE_P(Table, AskedScreen, ::testing::ValuesIn(AskedScreenCases),
                         [](const ::testing::TestParamInfo<AskedScreenCase> &i) { return std::string(i.param.name); });

// A page appended at an offset grows the screen of a file written without
// the details in the header rewritten at the page's close, before the
// separator over the old trailer makes the page part of the file; opened
// without them the screen stays as it was.
TEST(DetailsWritten, AnAppendedPageAtAnOffsetGrowsTheScreen) {
    const std::vector<uint8_t> start = WriteNew(false, {}, {{{}}});
    ASSERT_EQ(ScreenOf(start), std::make_pair(4, 4));
    const size_t oldTrailer = start.size() - 1;
    for (bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "asked" : "not asked");
        RecordedDocument d;
        d.io.files["a.gif"] = start;
        d.SetName("a.gif");
        if (ask) AskForDetails(d);
        ASSERT_EQ(KavGifDocOpen(d.doc), 0);
        d.io.ClearCalls();
        ASSERT_EQ(WritePages(d.doc, 2, {{{{TagXPosition, 7}, {TagYPosition, 2}}}}), 0);
        ASSERT_EQ(KavGifDocClose(d.doc), 0);
        const std::vector<uint8_t> &after = d.io.files["a.gif"];
        EXPECT_EQ(ScreenOf(after), ask ? std::make_pair(11, 6) : std::make_pair(4, 4));
        // The screen's bytes go before the byte that ends the old file.
        size_t screenWrite = d.io.calls.size(), lastWrite = d.io.calls.size();
        for (size_t i = 0; i < d.io.calls.size(); ++i) {
            const IoCall &c = d.io.calls[i];
            if (c.kind != IoCall::Write) continue;
            if (c.position <= 6 && c.position + c.arg1 >= 10 && screenWrite == d.io.calls.size()) screenWrite = i;
            lastWrite = i;
        }
        EXPECT_LT(screenWrite, lastWrite);
        ASSERT_LT(lastWrite, d.io.calls.size());
        EXPECT_EQ(d.io.calls[lastWrite].position, static_cast<int64_t>(oldTrailer));
        const Opened o = Open(after, 1);
        ASSERT_EQ(o.pages, 2);
        EXPECT_EQ(o.page[1].left, 7);
        EXPECT_EQ(o.page[1].top, 2);
    }
}

// A position changed after the page's data, whose far edge no screen can
// reach, fails the close with the header as it was; the page is in the
// file all the same, at the place its descriptor holds.
TEST(DetailsWritten, AFarEdgeTooFarAtTheCloseLeavesTheScreenAsItWas) {
    RecordedDocument d;
    d.SetName("new.gif");
    AskForDetails(d);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    GifPage *page = nullptr;
    ASSERT_EQ(KavGifPageOpen(d.doc, &page, 1, 1), 0);
    ASSERT_EQ(SetGifPageTags(page, SmallPage(1)), 0);
    auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    SetTag(tags, TagXPosition, 1);
    const std::vector<uint8_t> data = SmallPage(1).data;
    ASSERT_EQ(KavGifPageWrite(page, data.data(), static_cast<uint32_t>(data.size())), static_cast<int>(data.size()));
    SetTag(tags, TagXPosition, 65533);
    EXPECT_EQ(KavGifPageClose(page), KavErrNotGif);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 1);
    EXPECT_EQ(KavGifDocClose(d.doc), 0);
    const std::vector<uint8_t> &file = d.io.files["new.gif"];
    EXPECT_EQ(ScreenOf(file), std::make_pair(5, 4));
    const Opened o = Open(file, 1);
    ASSERT_EQ(o.pages, 1);
    EXPECT_EQ(o.page[0].left, 1);
}

// Without the details a position is only held to 16 bits, as before: the
// far edge past the screen's range is written all the same.
TEST(DetailsWritten, NotAskedForAFarEdgePastTheScreenIsNoRefusal) {
    int failed = 1;
    const std::vector<uint8_t> file = WriteNew(false, {}, {{{{TagXPosition, 65533}}}}, "", &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ScreenOf(file), std::make_pair(4, 4));
}

// The last page written over in place keeps its block's place; a page that
// had no block has no room for one and is refused, the file untouched.
TEST(DetailsWritten, ALastPageWrittenOverInPlace) {
    const std::vector<uint8_t> withBlock = WriteNew(true, {}, {{{}}, {{{TagDelay, 5}}}});
    const std::vector<uint8_t> withoutBlock = WriteNew(true, {}, {{{}}, {{}}});
    ASSERT_FALSE(withBlock.empty());
    ASSERT_FALSE(withoutBlock.empty());
    for (const auto *file : {&withBlock, &withoutBlock}) {
        RecordedDocument d;
        d.io.files["a.gif"] = *file;
        d.SetName("a.gif");
        AskForDetails(d);
        ASSERT_EQ(KavGifDocOpen(d.doc), 0);
        const int rc = WritePages(d.doc, 2, {{{{TagDelay, 9}, {TagDisposal, 1}}}});
        ASSERT_EQ(KavGifDocClose(d.doc), 0);
        const std::vector<uint8_t> &after = d.io.files["a.gif"];
        if (file == &withoutBlock) {
            EXPECT_EQ(rc, KavErrNotGif);
            EXPECT_EQ(after, withoutBlock);
            continue;
        }
        EXPECT_EQ(rc, 0);
        const Opened o = Open(after, 1);
        ASSERT_EQ(o.pages, 2);
        EXPECT_EQ(o.page[1].delay, 9);
        EXPECT_EQ(o.page[1].disposal, 1);
    }
}

}  // namespace
