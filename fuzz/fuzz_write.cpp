// Writes GIF files the way a host does, driven by arbitrary bytes: a new
// document, or an existing file given in the input, then a program of page
// opens for writing, tag changes, data writes and closes. Whatever the
// program, the file afterwards must scan, hold the pages written with the
// bytes written, and keep every page not written over as it was. The input
// may also pick one I/O call that fails: then nothing is left open, and
// every page finished before the failure stays. Or that call is where the
// disk dies (it and every later call fail: the failure is reported too), or
// where the process is killed: the file as the kill left it holds every
// page it held when the entry point the kill cut short began, but for the
// page being written and those after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "fuzzdoc.h"
#include "page/page.h"
#include "pagetags/pagetags.h"

namespace {

class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    std::vector<uint8_t> Take(size_t n) {
        const size_t have = static_cast<size_t>(end_ - p_);
        if (n > have) n = have;
        std::vector<uint8_t> out(p_, p_ + n);
        p_ += n;
        return out;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

[[noreturn]] void Broken(const char *what) {
    std::fprintf(stderr, "fuzz_write: %s\n", what);
    __builtin_trap();
}

// A tag value: mostly in the range GIF holds, sometimes far outside it.
int32_t TagNumber(Input &in) {
    const uint8_t kind = in.Byte();
    const int32_t value = in.Word();
    switch (kind & 3) {
    case 0: return value & 0x1FF;
    case 1: return value;
    case 2: return value + 0x10000;
    default: return -value;
    }
}

void SetTags(Input &in, GifPage *page) {
    TagList *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    const uint8_t which = in.Byte();
    if (which & 1) TagSetValue(TagListFind(tags, TagBitsPerSample), (which & 0x80) ? TagNumber(in) : 1 + in.Byte() % 8);
    if (which & 2) TagSetValue(TagListFind(tags, TagImageWidth), TagNumber(in));
    if (which & 4) TagSetValue(TagListFind(tags, TagImageLength), TagNumber(in));
    if (which & 8) TagSetValue(TagListFind(tags, TagPhotometric), in.Byte() % 5);
    if (which & 0x10) {
        Tag *map = TagListFind(tags, TagColorMap);
        const int count = in.Word() % 800;
        TagSetCount(map, count);
        for (int i = 0; i < count; i += 37) {
            const uint16_t v = static_cast<uint16_t>(i * 331);
            TagSetValues(map, i, TagTypeShort, 1, &v);
        }
    }
    if (which & 0x20) {
        TagSetValue(TagListFind(tags, TagXPosition), TagNumber(in));
        TagSetValue(TagListFind(tags, TagYPosition), TagNumber(in));
    }
    if (which & 0x40) {
        // A host that leaves the page as it found it.
        for (int i = TagListCount(tags) - 1; i >= 0; --i) {
            Tag *tag = TagListAt(tags, i);
            uint32_t flags = 0;
            if (TagGetFlags(tag, &flags) == 0) TagSetFlags(tag, flags & ~TagFlagChanged);
        }
    }
}

// With the details: graphic control tags on the page, added when missing.
void SetControlTags(Input &in, GifPage *page) {
    TagList *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    const uint8_t which = in.Byte();
    const int numbers[] = {TagTransparentIndex, TagDelay, TagDisposal, TagUserInput};
    for (int i = 0; i < 4; ++i) {
        if (which & (1 << i)) SetOrAddTagValue(tags, numbers[i], (which & 0x80) ? TagNumber(in) : in.Byte() % 8);
    }
    // With the tables or blocks asked for: a byte says which of their tags
    // the page gets, raw blocks from the input (whole or not) among them.
    const GifDocument *doc = page->doc;
    if (!doc->keepTables && !doc->carryBlocks) return;
    const uint8_t extra = in.Byte();
    const auto set = [tags](int number, int type, int count, const void *values) {
        Tag *tag = TagListFind(tags, number);
        if (!tag) {
            tag = TagNew(number, type, 0);
            if (TagListAdd(tags, tag) != 0) return;
        }
        TagSetCount(tag, count);
        if (count > 0) TagSetValues(tag, 0, type, count, values);
    };
    if (extra & 1) {
        const std::vector<uint8_t> blocks = in.Take(in.Byte());
        set(TagBlocks, TagTypeAscii, static_cast<int>(blocks.size()), blocks.data());
    }
    const int32_t values[] = {in.Byte(), in.Byte() % 10, (extra >> 5) & 1, TagNumber(in)};
    if (extra & 2) set(TagBlocksControlAt, TagTypeLong, 1, &values[0]);
    if (extra & 4) set(TagLzwCodeSize, TagTypeLong, 1, &values[1]);
    if (extra & 8) set(TagLocalColorTable, TagTypeLong, 1, &values[2]);
    if (extra & 16) set(TagColorTableEntries, TagTypeLong, 1, &values[3]);
}

// With the details: the document's own, for a new file.
FuzzDetails DocumentDetails(Input &in) {
    FuzzDetails d;
    const uint8_t which = in.Byte();
    if (which & 1) d.loopCount = TagNumber(in);
    if (which & 2) d.background = TagNumber(in);
    if (which & 4) d.aspect = TagNumber(in);
    if (which & 8) d.comment = in.Take(in.Byte());
    d.whole = (which & 0x10) != 0;
    d.tables = (which & 0x20) != 0;
    d.blocks = (which & 0x40) != 0;
    return d;
}

std::vector<uint8_t> DataBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

}  // namespace

// The code a failing call answers.
constexpr int32_t FaultCode = KavErrWrite;

// What a kill must leave: the pages the file held when the entry point
// that the kill cut short began, but for the page that entry point was
// writing and those after it.
struct KillWatch {
    bool armed = false;
    bool seen = false;
    std::vector<std::vector<uint8_t>> sure;

    // Called after each entry point that may reach the file, with the pages
    // before it and the page it was writing (0 for none).
    void After(const MemoryIo &io, const std::vector<std::vector<uint8_t>> &before, int writing) {
        if (!armed || seen || !io.FailureCame()) return;
        seen = true;
        sure = before;
        if (writing > 0 && sure.size() >= static_cast<size_t>(writing)) sure.resize(static_cast<size_t>(writing) - 1);
    }
};

// The file a kill left holds its sure pages, first and unchanged.
void CheckKilledFile(MemoryIo &io, const KillWatch &watch) {
    if (!watch.seen || watch.sure.empty()) return;
    if (!io.ExistedAtKill()) Broken("a kill lost the file");
    io.Writable(io.FileAtKill());
    FuzzDocument after(io, FuzzOpenExisting);
    if (after.opened != 0) Broken("the file a kill left does not scan");
    std::vector<std::vector<uint8_t>> pages;
    if (!FuzzReadAllPages(after.doc, pages)) Broken("a page of the file a kill left does not read");
    if (pages.size() < watch.sure.size() || !std::equal(watch.sure.begin(), watch.sure.end(), pages.begin())) {
        Broken("a kill lost a page the file held");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    // Bit 0: an existing file follows; bit 1: a word follows, the number of
    // the I/O call (from the document's open on) that fails; bit 2: that
    // call, a read or write, moves half its bytes instead; bit 3: the
    // process is killed before that call instead (the host goes on, and the
    // file as the kill left it is checked too); bit 4: the disk dies at that
    // call, failing it and every call after it; bit 5: the host asks for the
    // GIF details, a byte after the existing file saying which document
    // details follow, and every tag change a byte of graphic control tags.
    const uint8_t mode = in.Byte();
    const bool existing = mode & 1;
    const int faultCall = (mode & 2) ? in.Word() : -1;
    const bool kill = (mode & 8) != 0;
    const bool dying = !kill && (mode & 0x10) != 0;
    MemoryIo io;
    std::vector<std::vector<uint8_t>> expected;  // each page's LZW bytes afterwards
    if (existing) {
        io.Writable(in.Take(in.Word()));
        FuzzDocument before(io, FuzzOpenExisting);
        if (before.opened != 0 || !FuzzReadAllPages(before.doc, expected)) return 0;
    } else {
        io.WritableMissing();
    }
    const bool details = (mode & 0x20) != 0;
    const FuzzDetails documentDetails = details ? DocumentDetails(in) : FuzzDetails{};

    // After the failing call the host stops, as a careful one does, and
    // closes what it has open. A negative code since that call says the
    // failure was seen; the page being written or closed when it came, and
    // every page after it, may then be lost, but no page before it. A kill
    // tells the host nothing: it goes on to the end.
    if (kill) {
        io.KillAt(faultCall);
    } else if (dying) {
        io.DieFrom(faultCall, FaultCode);
    } else {
        io.FailCall(faultCall, FaultCode, (mode & 4) != 0);
    }
    KillWatch watch;
    watch.armed = kill && faultCall >= 0;
    auto failureCame = [&]() { return !kill && io.FailureCame(); };
    bool reported = false;
    auto note = [&](int rc) {
        if (rc < 0 && failureCame()) reported = true;
    };
    size_t unsureFrom = SIZE_MAX;  // the first page that may be lost
    {
        const std::vector<std::vector<uint8_t>> atStart = expected;
        FuzzDocument d(io, FuzzOpenOrCreate, details ? &documentDetails : nullptr);
        watch.After(io, atStart, 0);
        note(d.opened);
        if (d.opened != 0 && !failureCame()) Broken("the document does not open");
        GifDocument *doc = d.doc;
        // One write page at a time, as a host writes; the page being written
        // and the bytes it took so far.
        GifPage *page = nullptr;
        std::vector<uint8_t> written;
        bool wrote = false;
        bool begun = false;  // a write of the page was asked for
        auto keep = [&](int k) {
            if (static_cast<size_t>(k) > expected.size()) expected.resize(static_cast<size_t>(k));
            expected[static_cast<size_t>(k) - 1] = written;
        };
        auto closePage = [&]() {
            if (!page) return;
            const int k = page->pageIndex;
            const bool came = failureCame();
            const std::vector<std::vector<uint8_t>> before = expected;
            note(KavGifPageClose(page));
            watch.After(io, before, begun ? k : 0);
            page = nullptr;
            if (!came && failureCame()) unsureFrom = std::min(unsureFrom, static_cast<size_t>(k));
            if (wrote) keep(k);
        };
        for (int steps = 0; d.opened == 0 && !failureCame() && in.More() && steps < 64; ++steps) {
            const uint8_t op = in.Byte();
            switch (op % 4) {
            case 0: {
                closePage();
                if (failureCame()) break;
                const int count = KavGifDocPageCount(doc);
                const int32_t k = (op & 0x80) ? static_cast<int8_t>(in.Byte()) : count + 1 - (op >> 2) % 3;
                GifPage *opened = nullptr;
                const int rc = KavGifPageOpen(doc, &opened, k, 1 + (op >> 4) % 7);
                // Past the index a page written would cut off the images behind it.
                const bool allowed = k >= 1 && (k <= 256 || doc->wholeStream) && k <= count + 1 && !doc->imagesBeyondIndex;
                if ((rc == 0) != allowed) Broken("a write page number was judged wrongly");
                if (rc == 0) page = opened;
                written.clear();
                wrote = false;
                begun = false;
                break;
            }
            case 1:
                if (page) SetTags(in, page);
                if (page && details) SetControlTags(in, page);
                break;
            case 2: {
                if (!page) break;
                const std::vector<uint8_t> bytes = DataBytes(in.Word() % 1200, op);
                const std::vector<std::vector<uint8_t>> before = expected;
                begun = true;
                const int rc = KavGifPageWrite(page, bytes.data(), static_cast<uint32_t>(bytes.size()));
                watch.After(io, before, page->pageIndex);
                note(rc);
                if (failureCame()) {
                    unsureFrom = std::min(unsureFrom, static_cast<size_t>(page->pageIndex));
                } else if (rc >= 0) {
                    if (static_cast<size_t>(rc) != bytes.size()) Broken("a write took part of its bytes");
                    written.insert(written.end(), bytes.begin(), bytes.end());
                    wrote = true;
                }
                break;
            }
            default:
                closePage();
                break;
            }
        }
        if (failureCame()) closePage();
        // A page left open is the document close's to finish, the same way.
        const size_t left = page ? static_cast<size_t>(page->pageIndex) : SIZE_MAX;
        const int writing = page && begun ? page->pageIndex : 0;
        const std::vector<std::vector<uint8_t>> before = expected;
        if (page && wrote) keep(page->pageIndex);
        const bool came = failureCame();
        note(KavGifDocClose(doc));
        watch.After(io, before, writing);
        if (!came && failureCame()) unsureFrom = std::min(unsureFrom, left);
    }
    if (io.OpenHandles() != 0) Broken("a handle was left open");
    // A disk that died stays dead: the host cannot have been told nothing.
    if (dying && io.FailureCame() && !reported) Broken("a dying disk went unreported");
    // A failure that no entry point reported must have cost nothing.
    const bool lossAllowed = failureCame() && reported;
    io.FailCall(-1, 0);

    const size_t sure = lossAllowed ? std::min(expected.size(), unsureFrom - 1) : expected.size();
    if (sure > 0) {
        FuzzDocument after(io, FuzzOpenExisting);
        if (after.opened != 0) Broken("the file written does not scan");
        std::vector<std::vector<uint8_t>> pages;
        if (!FuzzReadAllPages(after.doc, pages)) Broken("a page of the file written does not read");
        if (!lossAllowed && pages != expected) Broken("the pages read back differ from the pages written");
        const FuzzDetails ask;
        FuzzDocument detailed(io, FuzzOpenExisting, &ask);
        if (detailed.opened != 0 || KavGifDocPageCount(detailed.doc) != KavGifDocPageCount(after.doc)) {
            Broken("the file written reads otherwise with the details");
        }
        if (pages.size() < sure ||
            !std::equal(expected.begin(), expected.begin() + static_cast<long>(sure), pages.begin())) {
            Broken("a page finished before the failure was lost");
        }
    }
    CheckKilledFile(io, watch);
    return 0;
}
