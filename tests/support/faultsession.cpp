#include "support/faultsession.h"

#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"

namespace {

constexpr int StartPages = 3;
constexpr uint32_t FirstWrite = 200;  // each page's data goes out in two calls

// Pages of 2 bits no larger than the start file's screen, whose colour
// resolution is theirs too: appending them rewrites its header unchanged,
// so that every byte before the old trailer must stay.
std::vector<GifPageSpec> PagesOfTwoBits(int count, int seed) {
    std::vector<GifPageSpec> pages;
    for (int k = 0; k < count; ++k) {
        GifPageSpec p;
        p.bits = 2;
        p.width = 8;
        p.height = 8 - k;
        p.photometric = 3;
        p.colorMap = ExactPalette(4, seed + k);
        p.data = PatternBytes(300u + 150u * static_cast<unsigned>(k), static_cast<uint8_t>(seed + k));
        pages.push_back(p);
    }
    return pages;
}

std::vector<uint8_t> MakeStartFile() {
    GifBuilder g;
    g.Header("GIF89a", 8, 8, 0x91).ColorTable(4);
    for (int k = 0; k < StartPages; ++k) {
        g.GraphicControl().SimpleImage(8, 8, PatternBytes(40u + 20u * static_cast<unsigned>(k), static_cast<uint8_t>(k)));
    }
    g.Trailer();
    return g.Get();
}

// The start file's pages as the driver reads them from the untouched file.
const std::vector<GifPageSpec> &StartPagesRead() {
    static const std::vector<GifPageSpec> pages = [] {
        RecordedDocument d;
        d.io.files["start.gif"] = SessionStartFile();
        d.SetName("start.gif");
        std::vector<GifPageSpec> read;
        if (KavGifDocOpen(d.doc) == 0) ReadOpenedGifDocument(d.doc, read);
        return read;
    }();
    return pages;
}

// Writes one page: 0, or the first negative code.
int WritePage(GifDocument *doc, int k, const GifPageSpec &spec) {
    GifPage *page = nullptr;
    int rc = KavGifPageOpen(doc, &page, k, 1);
    if (rc != 0) return rc;
    rc = SetGifPageTags(page, spec);
    const uint8_t *data = spec.data.data();
    const uint32_t size = static_cast<uint32_t>(spec.data.size());
    const uint32_t first = size < FirstWrite ? size : FirstWrite;
    if (rc == 0 && KavGifPageWrite(page, data, first) != static_cast<int>(first)) rc = -1;
    if (rc == 0 && KavGifPageWrite(page, data + first, size - first) != static_cast<int>(size - first)) rc = -1;
    const int closed = KavGifPageClose(page);
    return rc != 0 ? rc : closed;
}

}  // namespace

const char *FaultSessionName(FaultSession session) {
    switch (session) {
    case FaultSession::Read: return "Read";
    case FaultSession::NewFile: return "NewFile";
    case FaultSession::Append: return "Append";
    }
    return "?";
}

const std::vector<uint8_t> &SessionStartFile() {
    static const std::vector<uint8_t> file = MakeStartFile();
    return file;
}

std::vector<GifPageSpec> SessionWrittenPages(FaultSession session) {
    switch (session) {
    case FaultSession::Read: return {};
    case FaultSession::NewFile: return PagesOfTwoBits(3, 11);
    case FaultSession::Append: return PagesOfTwoBits(2, 23);
    }
    return {};
}

SessionOutcome RunFaultSession(FaultSession session, GifDocument *doc) {
    SessionOutcome o;
    int rc = KavGifDocOpen(doc);
    if (rc == 0 && session == FaultSession::Read) rc = ReadOpenedGifDocument(doc, o.pagesRead);
    const int first = KavGifDocPageCount(doc) + 1;
    const std::vector<GifPageSpec> pages = SessionWrittenPages(session);
    for (size_t i = 0; rc == 0 && i < pages.size(); ++i) {
        rc = WritePage(doc, first + static_cast<int>(i), pages[i]);
        if (rc == 0) ++o.pagesWritten;
    }
    const int closed = KavGifDocClose(doc);
    o.failed = rc < 0 || closed < 0;
    return o;
}

void ExpectSoundFile(FaultSession session, const SessionOutcome &outcome, const std::vector<uint8_t> &after,
                     const ReadBack &readBack) {
    const std::vector<uint8_t> &start = SessionStartFile();
    const std::vector<GifPageSpec> written = SessionWrittenPages(session);
    if (session == FaultSession::Read) {
        EXPECT_EQ(after, start) << "a read session changed the file";
        if (!outcome.failed) {
            EXPECT_EQ(outcome.pagesRead, StartPagesRead());
        }
    }
    const size_t before = session == FaultSession::NewFile ? 0 : StartPages;  // pages there before
    if (session == FaultSession::Append) {
        // The start file up to its trailer, byte for byte.
        ASSERT_GE(after.size(), start.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end() - 1, after.begin())) << "the start file's pages changed";
    }
    // A new file whose first page never got finished is no GIF yet.
    if (session == FaultSession::NewFile && outcome.pagesWritten == 0) return;
    ASSERT_EQ(readBack.result, 0) << "the file no longer reads";
    ASSERT_GE(readBack.pages.size(), before + static_cast<size_t>(outcome.pagesWritten));
    for (size_t k = 0; k < before; ++k) EXPECT_EQ(readBack.pages[k], StartPagesRead()[k]) << "page " << k + 1;
    // Pages beyond those finished may be there too: their close reported a
    // failed header rewrite, which leaves the page itself whole.
    ASSERT_LE(readBack.pages.size(), before + written.size());
    for (size_t k = before; k < readBack.pages.size(); ++k) {
        EXPECT_EQ(readBack.pages[k], written[k - before]) << "page " << k + 1;
    }
    if (!outcome.failed) {
        EXPECT_EQ(readBack.pages.size(), before + written.size()) << "a page was lost silently";
    }
}
