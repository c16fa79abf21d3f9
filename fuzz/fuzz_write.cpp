// Writes GIF files the way a host does, driven by arbitrary bytes: a new
// document, or an existing file given in the input, then a program of page
// opens for writing, tag changes, data writes and closes. Whatever the
// program, the file afterwards must scan, hold the pages written with the
// bytes written, and keep every page not written over as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "abi/hosttags.h"
#include "fuzzdoc.h"
#include "page/page.h"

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
    if (which & 1) TagSetValue(TagListFind(tags, 258), (which & 0x80) ? TagNumber(in) : 1 + in.Byte() % 8);
    if (which & 2) TagSetValue(TagListFind(tags, 256), TagNumber(in));
    if (which & 4) TagSetValue(TagListFind(tags, 257), TagNumber(in));
    if (which & 8) TagSetValue(TagListFind(tags, 262), in.Byte() % 5);
    if (which & 0x10) {
        Tag *map = TagListFind(tags, 320);
        const int count = in.Word() % 800;
        TagSetCount(map, count);
        for (int i = 0; i < count; i += 37) {
            const uint16_t v = static_cast<uint16_t>(i * 331);
            TagSetValues(map, i, TagTypeShort, 1, &v);
        }
    }
    if (which & 0x20) {
        TagSetValue(TagListFind(tags, 286), TagNumber(in));
        TagSetValue(TagListFind(tags, 287), TagNumber(in));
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

std::vector<uint8_t> DataBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const bool existing = in.Byte() & 1;
    MemoryIo io;
    std::vector<std::vector<uint8_t>> expected;  // each page's LZW bytes afterwards
    if (existing) {
        io.Writable(in.Take(in.Word()));
        FuzzDocument before(io, FuzzOpenExisting);
        if (before.opened != 0 || !FuzzReadAllPages(before.doc, expected)) return 0;
    } else {
        io.WritableMissing();
    }

    {
        FuzzDocument d(io, FuzzOpenOrCreate);
        if (d.opened != 0) Broken("the document does not open");
        GifDocument *doc = d.doc;
        // One write page at a time, as a host writes; the page being written
        // and the bytes it took so far.
        GifPage *page = nullptr;
        std::vector<uint8_t> written;
        bool wrote = false;
        auto closePage = [&]() {
            if (!page) return;
            const int k = page->pageIndex;
            KavGifPageClose(page);
            page = nullptr;
            if (!wrote) return;
            if (static_cast<size_t>(k) > expected.size()) expected.resize(static_cast<size_t>(k));
            expected[static_cast<size_t>(k) - 1] = written;
        };
        for (int steps = 0; in.More() && steps < 64; ++steps) {
            const uint8_t op = in.Byte();
            switch (op % 4) {
            case 0: {
                closePage();
                const int count = KavGifDocPageCount(doc);
                const int32_t k = (op & 0x80) ? static_cast<int8_t>(in.Byte()) : count + 1 - (op >> 2) % 3;
                GifPage *opened = nullptr;
                const int rc = KavGifPageOpen(doc, &opened, k, 1 + (op >> 4) % 7);
                const bool allowed = k >= 1 && k <= 256 && k <= count + 1;
                if ((rc == 0) != allowed) Broken("a write page number was judged wrongly");
                if (rc == 0) page = opened;
                written.clear();
                wrote = false;
                break;
            }
            case 1:
                if (page) SetTags(in, page);
                break;
            case 2: {
                if (!page) break;
                const std::vector<uint8_t> bytes = DataBytes(in.Word() % 1200, op);
                const int rc = KavGifPageWrite(page, bytes.data(), static_cast<uint32_t>(bytes.size()));
                if (rc >= 0) {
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
        if (page && wrote) {
            // Left for the document close, which finishes it the same way.
            const size_t k = static_cast<size_t>(page->pageIndex);
            if (k > expected.size()) expected.resize(k);
            expected[k - 1] = written;
        }
    }
    if (io.OpenHandles() != 0) Broken("a handle was left open");

    if (expected.empty()) return 0;  // nothing was ever written
    FuzzDocument after(io, FuzzOpenExisting);
    if (after.opened != 0) Broken("the file written does not scan");
    std::vector<std::vector<uint8_t>> pages;
    if (!FuzzReadAllPages(after.doc, pages)) Broken("a page of the file written does not read");
    if (pages != expected) Broken("the pages read back differ from the pages written");
    return 0;
}
