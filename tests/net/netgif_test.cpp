// A whole GIF document read page by page from local http and ftp servers,
// by its URL and by a name relative to a base location in tag 2324, gives
// the same pages, tags and LZW bytes as the same file read locally.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/tags.h"
#include "support/gifbuilder.h"
#include "support/localserver.h"
#include "support/pagefixture.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

constexpr int32_t ExistingForReading = 0;

std::vector<uint8_t> FourPages() {
    GifBuilder g;
    g.Header("GIF89a", 40, 30, 0xB3).ColorTable(16).Application();
    g.GraphicControl().SimpleImage(40, 30, PatternBytes(500, 1));
    g.Comment("between the pages");
    // Longer than the ftp seek's chunks, so that reaching what follows it
    // takes several of them.
    g.GraphicControl(0x05, 10, 3).Descriptor(2, 3, 20, 10, 0x82).ColorTable(8).Data(3, PatternBytes(20000, 2));
    g.Descriptor(0, 0, 40, 30, 0x40).Data(2, PatternBytes(3000, 3));
    g.SimpleImage(7, 5, PatternBytes(9, 4));
    g.Trailer();
    return g.Get();
}

struct PageTagType {
    int number;
    int type;
};

constexpr PageTagType PageTagTypes[] = {
    {TagPhotometric, TagTypeLong},     {TagColorMap, TagTypeShort},      {TagBitsPerSample, TagTypeLong},
    {TagSamplesPerPixel, TagTypeLong}, {TagXPosition, TagTypeRational},  {TagYPosition, TagTypeRational},
    {TagImageWidth, TagTypeLong},      {TagImageLength, TagTypeLong},     {TagCompression, TagTypeLong},
    {TagGifVersion, TagTypeLong},      {TagXResolution, TagTypeRational}, {TagYResolution, TagTypeRational},
};

// What one page shows: for each page tag its count and values (or the
// host's refusal), and the page's LZW bytes.
struct PageSeen {
    int tagCount = 0;
    std::vector<std::vector<int64_t>> tags;
    std::vector<uint8_t> data;
    bool operator==(const PageSeen &o) const { return tagCount == o.tagCount && tags == o.tags && data == o.data; }
};

std::vector<int64_t> TagSeen(TagList *tags, const PageTagType &t) {
    Tag *tag = TagListFind(tags, t.number);
    if (!tag) return {-1};
    int32_t count = 0;
    if (TagGetCount(tag, &count) != 0 || count < 0) return {-2};
    std::vector<int64_t> seen = {count};
    if (count == 0) return seen;
    if (t.type == TagTypeShort) {
        std::vector<uint16_t> shorts(static_cast<size_t>(count));
        if (TagGetValues(tag, 0, t.type, count, shorts.data()) != 0) return {-3};
        seen.insert(seen.end(), shorts.begin(), shorts.end());
        return seen;
    }
    std::vector<uint32_t> values(static_cast<size_t>(count) * (t.type == TagTypeRational ? 2 : 1));
    if (TagGetValues(tag, 0, t.type, count, values.data()) != 0) return {-3};
    seen.insert(seen.end(), values.begin(), values.end());
    return seen;
}

// A document of the built-in table named by `name`, with `base` in tag 2324
// when it is not empty.
class NetDocument {
public:
    NetDocument(const std::u16string &name, const std::u16string &base) : base_(base) {
        EXPECT_EQ(KavGifNew(&doc_), 0);
        auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc_));
        EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())), 0);
        EXPECT_EQ(TagSetValue(TagListFind(tags, TagOpenFlags), ExistingForReading), 0);
        if (!base_.empty()) {
            Tag *tag = TagListFind(tags, TagBaseLocation);
            if constexpr (BaseLocationIsAddress) {
                // The address of the text, in the form the wide built-in table takes.
                EXPECT_EQ(TagSetValue(tag, static_cast<int32_t>(reinterpret_cast<uintptr_t>(base_.c_str()))), 0);
            } else {
                EXPECT_EQ(KavtTagSetUnicodeText(tag, base_.data(), static_cast<int>(base_.size())), 0);
            }
        }
        opened = KavGifDocOpen(doc_);
    }
    ~NetDocument() { KavGifFree(doc_); }
    NetDocument(const NetDocument &) = delete;
    NetDocument &operator=(const NetDocument &) = delete;

    // Every page in turn, opened, read and closed.
    std::vector<PageSeen> Pages() const {
        std::vector<PageSeen> pages;
        const int count = KavGifDocPageCount(doc_);
        EXPECT_GT(count, 0);
        for (int k = 1; k <= count; ++k) {
            GifPage *page = nullptr;
            EXPECT_EQ(KavGifPageOpen(doc_, &page, k, 0), 0) << "page " << k;
            if (!page) break;
            PageSeen seen;
            TagList *tags = PageTags(page);
            seen.tagCount = TagListCount(tags);
            for (const PageTagType &t : PageTagTypes) seen.tags.push_back(TagSeen(tags, t));
            seen.data = ReadPage(page, 100);
            EXPECT_EQ(KavGifPageClose(page), 0);
            pages.push_back(seen);
        }
        return pages;
    }

    int opened = 0;

private:
    GifDocument *doc_ = nullptr;
    std::u16string base_;
};

enum class Naming { Url, BaseAndRelativeName };

struct NetGifCase {
    LocalServer::Kind server;
    Naming naming;
};

void PrintTo(const NetGifCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.server) << (c.naming == Naming::Url ? ", by URL" : ", by base and relative name");
}

class NetGif : public ::testing::TestWithParam<NetGifCase> {};

TEST_P(NetGif, PagesTagsAndBytesEqualTheLocalRead) {
    const NetGifCase c = GetParam();
#if defined(_WIN32)
    if (c.server == LocalServer::Kind::Http) {
        GTEST_SKIP() << "wine's WININET cannot position within http resources (its InternetSetFilePointer "
                        "always fails), and the pages are found by seeking";
    }
#endif
    TempDir root;
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Write(u"pages.gif", FourPages()));
    LocalServer server(c.server, root);
    if (!server.Running()) {
        if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable();
        FAIL() << "the local server does not run";
    }
    const NetDocument local(root.File(u"pages.gif"), u"");
    ASSERT_EQ(local.opened, 0);
    const std::vector<PageSeen> expected = local.Pages();
    ASSERT_EQ(expected.size(), 4u);
    // The comparison below is not of nothing: widths, the interlaced
    // page's compression, a resolution, a colour map and the bytes are seen.
    EXPECT_EQ(expected[0].tags[6], (std::vector<int64_t>{1, 40}));
    EXPECT_EQ(expected[1].tags[6], (std::vector<int64_t>{1, 20}));
    EXPECT_EQ(expected[2].tags[8], (std::vector<int64_t>{1, 50012}));
    EXPECT_EQ(expected[0].tags[10].size(), 3u);
    EXPECT_EQ(expected[1].tags[1].size(), 1u + 3 * 8);
    EXPECT_EQ(expected[1].data, PatternBytes(20000, 2));

    const NetDocument remote = c.naming == Naming::Url ? NetDocument(server.Url(u"pages.gif"), u"")
                                                       : NetDocument(u"pages.gif", server.Url(u"index.html"));
    ASSERT_EQ(remote.opened, 0);
    const std::vector<PageSeen> pages = remote.Pages();
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t k = 0; k < pages.size(); ++k) EXPECT_TRUE(pages[k] == expected[k]) << "page " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, NetGif,
                         ::testing::Values(NetGifCase{LocalServer::Kind::Http, Naming::Url},
                                           NetGifCase{LocalServer::Kind::Http, Naming::BaseAndRelativeName},
                                           NetGifCase{LocalServer::Kind::Ftp, Naming::Url},
                                           NetGifCase{LocalServer::Kind::Ftp, Naming::BaseAndRelativeName}));

}  // namespace
