// Documents open at once, each with the tool's tables in front of its own:
// read in alternation, chunk by chunk, and copied into two new files at
// once, on one thread and on two. What one document's tables hold (their
// handles, the head they keep, the names they serve) is never another's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "io/filetable.h"
#include "io/headtable.h"
#include "loader/hostdriver.h"
#include "pagetags/pagetags.h"
#include "support/namedgif.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

constexpr int32_t ForReading = 0;
constexpr int32_t NewForWriting = 0x30002;  // a new file whatever is there, read and write
constexpr int32_t Chunk = 97;               // several reads a page, none on a sub-block's edge

// A file the tool holds, served under a name: opened (emptied for a
// create) by its real name, which the driver never sees.
struct HeldFile {
    std::u16string real;
    static platform::FileHandle Handle(void *context, bool create) {
        return platform::OpenLocalFile(static_cast<HeldFile *>(context)->real.c_str(),
                                       platform::FileAccessRead | platform::FileAccessWrite,
                                       platform::FileShareRead | platform::FileShareWrite,
                                       create ? platform::FileCreateAlways : platform::FileOpenExisting,
                                       platform::FileAttributeNormal);
    }
};

// A document with the tool's file table, and the head table in front of
// it, as the tool's host document has them; freed before its tables go.
struct ToolDocument {
    ToolDocument(const LoadedDriver &driver, const std::u16string &name, int32_t flags, HeldFile *held = nullptr) {
        opened = KavGifNew(&doc);
        if (opened != 0) return;
        if (held) files.Serve(name.c_str(), {HeldFile::Handle, held});
        TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        opened = KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size()));
        if (opened == 0) opened = TagSetValue(TagListFind(tags, TagOpenFlags), flags);
        if (opened == 0) opened = files.Install(driver, doc);
        if (opened == 0) opened = head.Install(driver, doc);
        if (opened == 0) opened = KavGifDocOpen(doc);
    }
    ~ToolDocument() {
        if (doc) KavGifFree(doc);
    }
    ToolDocument(const ToolDocument &) = delete;
    ToolDocument &operator=(const ToolDocument &) = delete;

    FileTable files;
    HeadTable head;
    GifDocument *doc = nullptr;
    int opened = 0;
};

TagList *PageTags(GifPage *page) { return reinterpret_cast<TagList *>(KavGifPageTags(page)); }

// One page being copied from a source document to a new one.
struct PageCopy {
    GifDocument *from;
    GifDocument *to;
    GifPage *read = nullptr;
    GifPage *write = nullptr;
    bool done = false;

    // Opens both pages and gives the new one the source's tags: 0 or a code.
    int Open(int32_t k) {
        int rc = KavGifPageOpen(from, &read, k, 0);
        if (rc != 0) return rc == -1 ? KavGifError(from) : rc;
        PageData spec;
        rc = ReadPageTags(PageTags(read), spec);
        if (rc != 0) return rc;
        rc = KavGifPageOpen(to, &write, k, 1);
        if (rc != 0) return rc == -1 ? KavGifError(to) : rc;
        return SetGifPageTags(write, spec);
    }
    // Moves one chunk: 0 (`done` at the page's end) or a code.
    int Step() {
        uint8_t buffer[Chunk];
        const int got = KavGifPageRead(read, buffer, Chunk);
        if (got < 0) {
            done = true;
            return KavGifError(from) == KavErrPageEnd ? 0 : KavGifError(from);
        }
        if (KavGifPageWrite(write, buffer, static_cast<uint32_t>(got)) < 0) return KavGifError(to);
        return 0;
    }
    // Closes both pages: 0 or the first code.
    int Close() {
        const int rc = read ? KavGifPageClose(read) : 0;
        const int written = write ? KavGifPageClose(write) : 0;
        read = write = nullptr;
        return rc != 0 ? rc : written;
    }
};

// Copies the pages of every pair (from, to) at once: page k of each pair
// before page k + 1 of any, their chunks taken in turn. 0 or the first code.
int CopyInTurn(const std::vector<std::pair<ToolDocument *, ToolDocument *>> &pairs) {
    int pages = -1;
    for (const auto &p : pairs) {
        const int count = KavGifDocPageCount(p.first->doc);
        if (count < 0) return count;
        pages = pages < 0 || count < pages ? count : pages;
    }
    for (int k = 1; k <= pages; ++k) {
        std::vector<PageCopy> copies;
        for (const auto &p : pairs) copies.push_back({p.first->doc, p.second->doc});
        int rc = 0;
        for (PageCopy &c : copies) {
            if (rc == 0) rc = c.Open(k);
        }
        for (bool moving = true; rc == 0 && moving;) {
            moving = false;
            for (PageCopy &c : copies) {
                if (rc != 0 || c.done) continue;
                rc = c.Step();
                moving = true;
            }
        }
        for (PageCopy &c : copies) {
            const int closed = c.Close();
            if (rc == 0) rc = closed;
        }
        if (rc != 0) return rc;
    }
    for (const auto &p : pairs) {
        const int rc = KavGifDocClose(p.second->doc);
        if (rc != 0) return rc;
    }
    return 0;
}

// Pages of another size, depth and palette for each document, so that a
// byte of one in the other shows.
std::vector<PageData> PagesOf(int seed) {
    std::vector<PageData> pages;
    for (int k = 0; k < 3; ++k) {
        PageData p;
        p.bits = 8;
        p.width = 40 + 13 * seed + k;
        p.height = 30 + 7 * seed;
        p.photometric = 3;
        p.colorMap = ExactPalette(256, seed * 10 + k);
        for (int n = 0; n < 600 + 250 * seed + 37 * k; ++n) p.data.push_back(static_cast<uint8_t>((n * (seed + 3) + k) % 251));
        p.data[0] = 0x00;  // a clear code first, whatever follows
        pages.push_back(p);
    }
    return pages;
}

class ToolDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        int version = 0;
        ASSERT_EQ(KavIFSetupEx(&version, &driver.table, DriverEntrySlotCount), 0);
        for (int d = 0; d < 2; ++d) {
            sources[d] = dir.File(d == 0 ? u"a.gif" : u"b.gif");
            ASSERT_EQ(WriteGifDocument(sources[d], PagesOf(d)), 0);
            bytes[d] = dir.Read(d == 0 ? u"a.gif" : u"b.gif");
            ASSERT_GT(bytes[d].size(), GifHeaderSize);
        }
        ASSERT_NE(bytes[0], bytes[1]);
        // What each copy must be: the same copy, one document at a time.
        for (int d = 0; d < 2; ++d) {
            const std::u16string leaf = d == 0 ? u"alone-a.gif" : u"alone-b.gif";
            {
                ToolDocument from(driver, sources[d], ForReading);
                ToolDocument to(driver, dir.File(leaf), NewForWriting);
                ASSERT_EQ(from.opened, 0);
                ASSERT_EQ(to.opened, 0);
                ASSERT_EQ(CopyInTurn({{&from, &to}}), 0);
            }
            alone[d] = dir.Read(leaf);
            ASSERT_FALSE(alone[d].empty());
        }
    }

    LoadedDriver driver;
    TempDir dir;
    std::u16string sources[2];
    std::vector<uint8_t> bytes[2];
    std::vector<uint8_t> alone[2];
};

// Two sources read in turn into two new files, both by the same name,
// which each new document's table serves from a file of its own: each copy
// is the copy made alone, each source's table kept its own header, and no
// handle is left open.
TEST_F(ToolDocuments, TwoDocumentsReadInTurnCopyAsEachAlone) {
    const std::u16string name = dir.File(u"copy.gif");
    HeldFile held[2] = {{dir.File(u"held-a.gif")}, {dir.File(u"held-b.gif")}};
    {
        ToolDocument a(driver, sources[0], ForReading);
        ToolDocument b(driver, sources[1], ForReading);
        ToolDocument copyA(driver, name, NewForWriting, &held[0]);
        ToolDocument copyB(driver, name, NewForWriting, &held[1]);
        for (const ToolDocument *d : {&a, &b, &copyA, &copyB}) ASSERT_EQ(d->opened, 0);
        ASSERT_EQ(CopyInTurn({{&a, &copyA}, {&b, &copyB}}), 0);
        for (int d = 0; d < 2; ++d) {
            // The head kept is the header and the global table, if any.
            const FileHead &head = (d == 0 ? a : b).head.Kept();
            const uint8_t packed = bytes[d][10];
            const size_t kept = GifHeaderSize + ((packed & 0x80) ? 3 * (size_t{2} << (packed & 7)) : 0);
            ASSERT_EQ(head.length, kept) << "document " << d;
            EXPECT_EQ(std::memcmp(head.bytes, bytes[d].data(), kept), 0) << "document " << d;
        }
        EXPECT_EQ(KavGifDocClose(a.doc), 0);
        EXPECT_EQ(KavGifDocClose(b.doc), 0);
        for (const ToolDocument *d : {&a, &b, &copyA, &copyB}) EXPECT_EQ(d->files.OpenHandles(), 0);
    }
    EXPECT_FALSE(dir.Exists(u"copy.gif")) << "the served name was opened";
    EXPECT_EQ(dir.Read(u"held-a.gif"), alone[0]);
    EXPECT_EQ(dir.Read(u"held-b.gif"), alone[1]);
    std::vector<PageData> back;
    ASSERT_EQ(ReadGifDocument(held[1].real, back), 0);
    EXPECT_EQ(back, PagesOf(1));
}

// The same on two threads at once, each copying its own source again and
// again through documents of its own.
TEST_F(ToolDocuments, TwoThreadsCopyAtOnceAsEachAlone) {
    constexpr int Rounds = 8;
    std::vector<uint8_t> made[2][Rounds];
    int results[2][Rounds] = {};
    const auto copier = [&](int d) {
        for (int r = 0; r < Rounds; ++r) {
            const std::u16string leaf = (d == 0 ? u"thread-a-" : u"thread-b-") + std::u16string(1, u'0' + r) + u".gif";
            {
                ToolDocument from(driver, sources[d], ForReading);
                ToolDocument to(driver, dir.File(leaf), NewForWriting);
                results[d][r] = from.opened != 0 ? from.opened : to.opened != 0 ? to.opened : CopyInTurn({{&from, &to}});
            }
            made[d][r] = dir.Read(leaf);
        }
    };
    std::thread other(copier, 1);
    copier(0);
    other.join();
    for (int d = 0; d < 2; ++d) {
        for (int r = 0; r < Rounds; ++r) {
            EXPECT_EQ(results[d][r], 0) << "thread " << d << " round " << r;
            EXPECT_EQ(made[d][r], alone[d]) << "thread " << d << " round " << r;
        }
    }
}

// Tables are made until the process has no more: the one past the last
// installs in no document, with a clear code, and touches nothing; one let
// go makes room for another, which serves its document; the functions of a
// table let go fail whatever they are asked.
TEST_F(ToolDocuments, ATablePastTheLastFailsCleanlyAndOneLetGoMakesRoom) {
    IoFunctionTable builtin;
    {
        GifDocument *doc = nullptr;
        ASSERT_EQ(KavGifNew(&doc), 0);
        ASSERT_EQ(KavGifGetIOFnsW(doc, &builtin), 0);
        KavGifFree(doc);
    }
    std::vector<std::unique_ptr<FileTable>> tables;
    for (;;) {
        auto table = std::make_unique<FileTable>();
        if (!table->Over(builtin).open) break;
        tables.push_back(std::move(table));
        ASSERT_LT(tables.size(), 100000u) << "tables without end";
    }
    ASSERT_GE(tables.size(), 4u) << "too few documents could be open at once";
    {
        ToolDocument past(driver, sources[0], ForReading);
        EXPECT_EQ(past.opened, KavErrNoMemory);
    }
    const IoFunctionTable gone = tables.back()->Over(builtin);
    tables.pop_back();
    const std::u16string name = sources[0];
    EXPECT_EQ(gone.open(name.c_str(), GifFileFormat, 0, nullptr, 0), KavErrNotAvailable);
    EXPECT_EQ(gone.read(1, nullptr, 0), KavErrNotAvailable);
    {
        ToolDocument from(driver, sources[0], ForReading);
        ToolDocument to(driver, dir.File(u"room.gif"), NewForWriting);
        EXPECT_EQ(from.opened, 0);
        EXPECT_EQ(to.opened, KavErrNoMemory) << "two documents in the room of one";
    }
    tables.pop_back();
    {
        ToolDocument from(driver, sources[0], ForReading);
        ToolDocument to(driver, dir.File(u"room.gif"), NewForWriting);
        ASSERT_EQ(from.opened, 0);
        ASSERT_EQ(to.opened, 0);
        ASSERT_EQ(CopyInTurn({{&from, &to}}), 0);
    }
    EXPECT_EQ(dir.Read(u"room.gif"), alone[0]);
}

}  // namespace
