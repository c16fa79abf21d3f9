#include "driver_pages.h"

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"

namespace {

constexpr int32_t OpenExisting = 0;

std::string Failed(const char *what, int code) { return std::string(what) + " failed with " + std::to_string(code); }

// A document of the built-in file table, named and opened; freed with it.
class Document {
public:
    Document(const std::string &path, int32_t openFlags) {
        made = KavGifNew(&doc);
        if (made != 0) {
            doc = nullptr;
            return;
        }
        auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        Tag *name = TagListFind(tags, 4104);
        const int count = static_cast<int>(path.size() + 1);
        made = TagSetCount(name, count);
        if (made == 0) made = TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
        if (made == 0) made = TagSetValue(TagListFind(tags, 2314), openFlags);
        if (made == 0) made = KavGifDocOpen(doc);
    }
    ~Document() {
        if (doc) KavGifFree(doc);
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    GifDocument *doc = nullptr;
    int made = 0;
};

int32_t Value(TagList *tags, int number) {
    int32_t v = -1;
    return TagGetValue(TagListFind(tags, number), &v) == 0 ? v : -1;
}

std::string ReadPage(GifDocument *doc, int k, int32_t chunk, DriverPage &p) {
    GifPage *page = nullptr;
    int rc = KavGifPageOpen(doc, &page, k, 0);
    if (rc != 0) return Failed("KavGifPageOpen", rc == -1 ? KavGifError(doc) : rc);
    auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    p.width = Value(tags, 256);
    p.height = Value(tags, 257);
    p.bits = Value(tags, 258);
    p.photometric = Value(tags, 262);
    p.compression = Value(tags, 259);
    p.left = Value(tags, 286);
    p.top = Value(tags, 287);
    Tag *map = TagListFind(tags, 320);
    int32_t count = 0;
    std::string error;
    if (TagGetCount(map, &count) == 0 && count > 0) {
        p.colorMap.resize(static_cast<size_t>(count));
        rc = TagGetValues(map, 0, TagTypeShort, count, p.colorMap.data());
        if (rc != 0) error = Failed("TagGetValues of the colour map", rc);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    while (error.empty()) {
        const int got = KavGifPageRead(page, buffer.data(), chunk);
        if (got < 0) {
            if (KavGifError(doc) != KavErrPageEnd) error = Failed("KavGifPageRead", KavGifError(doc));
            break;
        }
        p.lzw.insert(p.lzw.end(), buffer.begin(), buffer.begin() + got);
    }
    KavGifPageClose(page);
    return error;
}

}  // namespace

DriverFile DriverRead(const std::string &path, int32_t chunk) {
    DriverFile out;
    Document d(path, OpenExisting);
    if (d.made != 0) {
        out.error = Failed("opening the document", d.made);
        return out;
    }
    const int count = KavGifDocPageCount(d.doc);
    out.pages.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (int k = 1; k <= count && out.error.empty(); ++k) {
        out.error = ReadPage(d.doc, k, chunk, out.pages[static_cast<size_t>(k) - 1]);
    }
    return out;
}
