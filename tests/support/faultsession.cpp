#include "support/faultsession.h"

#include <gtest/gtest.h>

#include <cstring>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/tags.h"
#include "lzw/lzw.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/taghelpers.h"
#ifdef KAV_TEST_GIFLIB
#include "external/giflib_view.h"
#endif

namespace {

constexpr uint16_t ScreenWidth = 48;
constexpr uint16_t ScreenHeight = 40;
constexpr uint32_t FirstWrite = 200;  // each page's data goes out in two calls

// What a page shows: colour indexes of 2 bits in picture order, and whether
// its rows are stored interlaced.
struct Picture {
    int width = 0;
    int height = 0;
    uint32_t seed = 0;
    bool interlaced = false;
    std::vector<uint8_t> pixels;
};

// Indexes LZW can barely shrink, so that a page of a thousand pixels or so
// takes a few hundred bytes: several sub-blocks, and more than one write.
Picture NoisyPicture(int width, int height, uint32_t seed, bool interlaced = false) {
    Picture p{width, height, seed, interlaced, {}};
    uint32_t s = seed * 2654435761u + 1;
    for (int i = 0; i < width * height; ++i) {
        s = s * 1103515245u + 12345u;
        p.pixels.push_back(static_cast<uint8_t>((s >> 16) & 3));
    }
    return p;
}

// The picture's LZW bytes from the host's encoder, rows in stream order.
std::vector<uint8_t> Encoded(const Picture &p) {
    const auto w = static_cast<size_t>(p.width);
    const auto h = static_cast<uint32_t>(p.height);
    std::vector<uint8_t> lzw;
    LzwEncoder encoder(2, lzw);
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t y = p.interlaced ? LzwInterlacedRow(r, h) : r;
        encoder.Put(p.pixels.data() + y * w, w);
    }
    encoder.Finish();
    return lzw;
}

// The start file's pages, the last one interlaced.
const std::vector<Picture> &StartPictures() {
    static const std::vector<Picture> pictures = {NoisyPicture(12, 10, 1), NoisyPicture(16, 12, 2),
                                                  NoisyPicture(20, 14, 3, true)};
    return pictures;
}

// Pages of 2 bits no larger than the start file's screen, whose colour
// resolution is theirs too: appending them rewrites its header unchanged,
// so that every byte before the old trailer must stay.
std::vector<Picture> WrittenPictures(FaultSession session) {
    session = FaultSessionKind(session);
    const int count = session == FaultSession::NewFile ? 3 : session == FaultSession::Append ? 2 : 0;
    const uint32_t seed = session == FaultSession::NewFile ? 11 : 23;
    std::vector<Picture> pictures;
    for (int k = 0; k < count; ++k) pictures.push_back(NoisyPicture(32 + 8 * k, 32 + 4 * k, seed + k));
    return pictures;
}

std::vector<uint8_t> MakeStartFile() {
    GifBuilder g;
    g.Header("GIF89a", ScreenWidth, ScreenHeight, 0x91).ColorTable(4);
    for (const Picture &p : StartPictures()) {
        g.GraphicControl()
            .Descriptor(0, 0, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height), p.interlaced ? 0x40 : 0)
            .Data(2, Encoded(p));
    }
    g.Trailer();
    return g.Get();
}

// The start file's pages as the driver reads them from the untouched file.
const std::vector<PageData> &StartPagesRead() {
    static const std::vector<PageData> pages = [] {
        RecordedDocument d;
        d.io.files["start.gif"] = SessionStartFile();
        d.SetName("start.gif");
        std::vector<PageData> read;
        if (KavGifDocOpen(d.doc) == 0) ReadOpenedGifDocument(d.doc, read);
        return read;
    }();
    return pages;
}

// The graphic control values of page k written by a session that asks for
// the details: delay, disposal, transparent index.
struct PageControl {
    int32_t delay;
    int32_t disposal;
    int32_t transparent;
};
PageControl ControlOfPage(int k) { return {10 * k, k % 4, k % 4}; }

// The loop count and comment of a new file written with the details.
constexpr int32_t SessionLoopCount = 3;
constexpr const char *SessionComment = "fault session";

int SetValueAdding(TagList *tags, int number, int32_t value) {
    Tag *tag = TagListFind(tags, number);
    if (!tag) {
        tag = TagNew(number, TagTypeLong, 0);
        const int rc = TagListAdd(tags, tag);
        if (rc != 0) return rc;
    }
    return TagSetValue(tag, value);
}

int SetControlTags(GifPage *page, int k) {
    auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    const PageControl c = ControlOfPage(k);
    int rc = SetValueAdding(tags, TagDelay, c.delay);
    if (rc == 0) rc = SetValueAdding(tags, TagDisposal, c.disposal);
    if (rc == 0) rc = SetValueAdding(tags, TagTransparentIndex, c.transparent);
    return rc;
}

// The host's request for the details and, for a new file, its loop count
// and comment, in the document tags before the open.
int AskForDetails(GifDocument *doc, FaultSession session) {
    auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    int rc = SetValueAdding(tags, TagReportGifDetails, 1);
    if (rc != 0 || FaultSessionKind(session) != FaultSession::NewFile) return rc;
    rc = SetValueAdding(tags, TagLoopCount, SessionLoopCount);
    Tag *comment = TagListFind(tags, TagComment);
    if (rc == 0 && !comment) {
        comment = TagNew(TagComment, TagTypeAscii, 0);
        rc = TagListAdd(tags, comment);
    }
    const int count = static_cast<int>(std::strlen(SessionComment)) + 1;
    if (rc == 0) rc = TagSetCount(comment, count);
    if (rc == 0) rc = TagSetValues(comment, 0, TagTypeAscii, count, SessionComment);
    return rc;
}

// Writes one page: 0, or the first negative code.
int WritePage(GifDocument *doc, int k, const PageData &spec, bool details) {
    GifPage *page = nullptr;
    int rc = KavGifPageOpen(doc, &page, k, 1);
    if (rc != 0) return rc;
    rc = SetGifPageTags(page, spec);
    if (rc == 0 && details) rc = SetControlTags(page, k);
    const uint8_t *data = spec.data.data();
    const uint32_t size = static_cast<uint32_t>(spec.data.size());
    const uint32_t first = size < FirstWrite ? size : FirstWrite;
    if (rc == 0 && KavGifPageWrite(page, data, first) != static_cast<int>(first)) rc = -1;
    if (rc == 0 && KavGifPageWrite(page, data + first, size - first) != static_cast<int>(size - first)) rc = -1;
    const int closed = KavGifPageClose(page);
    return rc != 0 ? rc : closed;
}

// What a host shows of a page read back: its LZW bytes decoded by the
// host's codec with the code size its bits imply, at the size its tags
// give, rows put in place when its compression says interlaced.
void ExpectPicture(const PageData &page, int32_t compression, const Picture &expected) {
    EXPECT_EQ(compression, expected.interlaced ? CompressionLzwInterlaced : CompressionLzw);
    if (page.width != expected.width || page.height != expected.height) {
        ADD_FAILURE() << "a page of " << page.width << " x " << page.height << " for one of " << expected.width
                      << " x " << expected.height;
        return;
    }
    LzwPicture picture(LzwCodeSizeForBits(page.bits), static_cast<uint32_t>(page.width),
                       static_cast<uint32_t>(page.height), compression == CompressionLzwInterlaced);
    picture.Feed(page.data.data(), page.data.size());
    EXPECT_EQ(picture.Finish(), LzwStatus::Ok);
    EXPECT_EQ(picture.Pixels(), expected.pixels) << "the page shows other pixels";
}

// The details of the file a session with them left: the start file's
// pages keep their (empty) graphic control blocks, every page the session
// wrote has its own, and a new file its loop count and comment.
void ExpectDetails(FaultSession session, const std::vector<uint8_t> &after, const ReadBack &readBack) {
    if (readBack.result != 0) return;  // the tests of the file itself report it
    RecordedDocument d;
    d.io.files["after.gif"] = after;
    d.SetName("after.gif");
    d.SetValue(TagOpenFlags, 0);
    ASSERT_EQ(SetValueAdding(d.Tags(), TagReportGifDetails, 1), 0);
    ASSERT_EQ(KavGifDocOpen(d.doc), 0) << "the file reads without the details, not with them";
    const int pages = KavGifDocPageCount(d.doc);
    const int before = session == FaultSession::NewFile ? 0 : static_cast<int>(StartPictures().size());
    if (session == FaultSession::NewFile) {
        EXPECT_EQ(TagValue(d.Tags(), TagLoopCount), SessionLoopCount);
        Tag *comment = TagListFind(d.Tags(), TagComment);
        int32_t count = 0;
        EXPECT_EQ(TagGetCount(comment, &count), 0);
        EXPECT_EQ(count, static_cast<int32_t>(std::strlen(SessionComment)) + 1);
    }
    for (int k = 1; k <= pages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k) + " of the file read with the details");
        GifPage *page = nullptr;
        ASSERT_EQ(KavGifPageOpen(d.doc, &page, k, 0), 0);
        auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
        const PageControl c = k > before ? ControlOfPage(k) : PageControl{0, 0, -1};
        EXPECT_EQ(TagValue(tags, TagDelay), c.delay);
        EXPECT_EQ(TagValue(tags, TagDisposal), c.disposal);
        EXPECT_EQ(TagValue(tags, TagTransparentIndex).value_or(-1), c.transparent);
        KavGifPageClose(page);
    }
}

}  // namespace

const char *FaultSessionName(FaultSession session) {
    switch (session) {
    case FaultSession::Read: return "read3pages";
    case FaultSession::NewFile: return "write3pages";
    case FaultSession::Append: return "append2pages";
    case FaultSession::ReadDetails: return "read3pages_details";
    case FaultSession::NewFileDetails: return "write3pages_details";
    case FaultSession::AppendDetails: return "append2pages_details";
    }
    return "?";
}

FaultSession FaultSessionKind(FaultSession session) {
    switch (session) {
    case FaultSession::ReadDetails: return FaultSession::Read;
    case FaultSession::NewFileDetails: return FaultSession::NewFile;
    case FaultSession::AppendDetails: return FaultSession::Append;
    default: return session;
    }
}

bool FaultSessionAsksForDetails(FaultSession session) { return FaultSessionKind(session) != session; }

const std::vector<uint8_t> &SessionStartFile() {
    static const std::vector<uint8_t> file = MakeStartFile();
    return file;
}

std::vector<PageData> SessionWrittenPages(FaultSession session) {
    std::vector<PageData> pages;
    for (const Picture &p : WrittenPictures(session)) {
        PageData spec;
        spec.bits = 2;
        spec.width = p.width;
        spec.height = p.height;
        spec.photometric = 3;
        spec.colorMap = ExactPalette(4, static_cast<int>(p.seed));
        spec.data = Encoded(p);
        pages.push_back(spec);
    }
    return pages;
}

SessionOutcome RunFaultSession(FaultSession session, GifDocument *doc, int (*callsMade)(void *), void *context) {
    SessionOutcome o;
    const bool details = FaultSessionAsksForDetails(session);
    int rc = details ? AskForDetails(doc, session) : 0;
    if (rc == 0) rc = KavGifDocOpen(doc);
    if (rc == 0 && FaultSessionKind(session) == FaultSession::Read) rc = ReadOpenedGifDocument(doc, o.pagesRead);
    const int first = KavGifDocPageCount(doc) + 1;
    const std::vector<PageData> pages = SessionWrittenPages(session);
    for (size_t i = 0; rc == 0 && i < pages.size(); ++i) {
        rc = WritePage(doc, first + static_cast<int>(i), pages[i], details);
        if (rc != 0) break;
        ++o.pagesWritten;
        if (callsMade) o.finishedAfter.push_back(callsMade(context));
    }
    const int closed = KavGifDocClose(doc);
    o.failed = rc < 0 || closed < 0;
    return o;
}

SessionOutcome KilledOutcome(const SessionOutcome &clean, int call) {
    SessionOutcome o;
    o.failed = true;  // nothing after the kill is sure
    for (int after : clean.finishedAfter) o.pagesWritten += after <= call ? 1 : 0;
    return o;
}

void ExpectSoundFile(FaultSession detailed, const SessionOutcome &outcome, const std::vector<uint8_t> &after,
                     const ReadBack &readBack) {
    const FaultSession session = FaultSessionKind(detailed);
    if (FaultSessionAsksForDetails(detailed)) ExpectDetails(session, after, readBack);
    const std::vector<uint8_t> &start = SessionStartFile();
    const std::vector<PageData> written = SessionWrittenPages(session);
    if (session == FaultSession::Read) {
        EXPECT_EQ(after, start) << "a read session changed the file";
        if (!outcome.failed) {
            EXPECT_EQ(outcome.pagesRead, StartPagesRead());
        }
    }
    // The pages there before, and the pictures of all pages, in page order.
    std::vector<Picture> pictures = WrittenPictures(session);
    if (session != FaultSession::NewFile) pictures.insert(pictures.begin(), StartPictures().begin(), StartPictures().end());
    const size_t before = pictures.size() - written.size();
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

    // What a user sees of each page that is there: the pixels it was made of.
    ASSERT_EQ(readBack.compressions.size(), readBack.pages.size()) << "the read back holds no compression tags";
    for (size_t k = 0; k < readBack.pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        ExpectPicture(readBack.pages[k], readBack.compressions[k], pictures[k]);
    }
#ifdef KAV_TEST_GIFLIB
    // giflib finds the same images in the file and shows the same pixels.
    const GiflibFile giflib = GiflibReadBytes(after);
    ASSERT_EQ(giflib.error, "");
    ASSERT_EQ(giflib.images.size(), readBack.pages.size()) << "giflib sees another number of images";
    for (size_t k = 0; k < giflib.images.size(); ++k) {
        EXPECT_EQ(giflib.images[k].raster, pictures[k].pixels) << "giflib shows other pixels on page " << k + 1;
    }
#endif
}
