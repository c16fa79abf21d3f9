/*
 * Acts as a host of the GIF driver: it reads a file's tags and LZW bytes into plain structures, or
 * copies a file page by page, and turns a failing call into a text. Document creates the context,
 * fills in its tags and opens it, in that order; both public functions look at its `made` status
 * before they use the context. Pages are numbered from 1, and each is opened, has its tags handled
 * before its bytes, and is closed again.
 */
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
    // Each step runs only if those before it returned 0, so `made` keeps the first failure. The
    // file name's count includes the NUL: a path of 5 characters sets 6. The details tag is not
    // among the defaults of a new list, so it is added if need be.
    Document(const std::string &path, int32_t openFlags, bool details) {
        made = KavGifNew(&doc);
        if (made != 0) {
            doc = nullptr;
            return;
        }
        auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        Tag *name = TagListFind(tags, TagFileName);
        const int count = static_cast<int>(path.size() + 1);
        made = TagSetCount(name, count);
        if (made == 0) made = TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
        if (made == 0) made = TagSetValue(TagListFind(tags, TagOpenFlags), openFlags);
        if (made == 0 && details) made = SetOrAddTagValue(tags, TagReportGifDetails, 1);
        if (made == 0) made = KavGifDocOpen(doc);
    }
    // Also frees a context whose opening failed after KavGifNew had succeeded.
    ~Document() {
        if (doc) KavGifFree(doc);
    }
    // A copy would free the same context twice.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    GifDocument *doc = nullptr;
    int made = 0;
};

std::string ReadPage(GifDocument *doc, int k, int32_t chunk, PageData &p) {
    GifPage *page = nullptr;
    int rc = KavGifPageOpen(doc, &page, k, 0);
    // -1 only says that the call failed and the reason is in the document; other codes are the
    // reason themselves.
    if (rc != 0) return Failed("KavGifPageOpen", rc == -1 ? KavGifError(doc) : rc);
    rc = ReadPageTags(reinterpret_cast<TagList *>(KavGifPageTags(page)), p);
    std::string error;
    if (rc != 0) error = Failed("reading the page's tags", rc);
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    while (error.empty()) {
        const int got = KavGifPageRead(page, buffer.data(), chunk);
        if (got < 0) {
            // The end of the page also arrives as a negative result; only the document's error
            // code tells it from a real failure.
            if (KavGifError(doc) != KavErrPageEnd) error = Failed("KavGifPageRead", KavGifError(doc));
            break;
        }
        p.data.insert(p.data.end(), buffer.begin(), buffer.begin() + got);
    }
    KavGifPageClose(page);
    return error;
}

}  // namespace

DriverFile DriverRead(const std::string &path, int32_t chunk, bool details) {
    DriverFile out;
    Document d(path, OpenExisting, details);
    if (d.made != 0) {
        out.error = Failed("opening the document", d.made);
        return out;
    }
    auto *docTags = reinterpret_cast<TagList *>(KavGifDocTags(d.doc));
    const int rc = ReadDocumentTags(docTags, out.document);
    if (rc != 0) out.error = Failed("reading the document's tags", rc);
    // The count of the comment tag holds the NUL after the text.
    Tag *comment = TagListFind(docTags, TagComment);
    int32_t count = 0;
    char last = 1;
    // For a comment of 3 characters the count is 4 and the value at index 3 must be NUL. An absent
    // or empty comment passes.
    if (comment && TagGetCount(comment, &count) == 0 && count > 0 &&
        (TagGetValues(comment, count - 1, TagTypeAscii, 1, &last) != 0 || last != '\0')) {
        out.error = "the comment has no NUL after it";
    }
    const int pages = KavGifDocPageCount(d.doc);
    out.pages.resize(pages > 0 ? static_cast<size_t>(pages) : 0);
    for (int k = 1; k <= KavGifDocPageCount(d.doc) && out.error.empty(); ++k) {
        out.error = ReadPage(d.doc, k, chunk, out.pages[static_cast<size_t>(k) - 1]);
    }
    return out;
}

namespace {

constexpr int32_t NewFileWhateverIsThere = 0x30002;

std::string CopyPage(GifDocument *from, GifDocument *to, int k) {
    GifPage *in = nullptr;
    GifPage *out = nullptr;
    int rc = KavGifPageOpen(from, &in, k, 0);
    if (rc != 0) return Failed("KavGifPageOpen for reading", rc);
    rc = KavGifPageOpen(to, &out, k, 1);
    if (rc != 0) {
        // The source page is already open, so this early return has to close it.
        KavGifPageClose(in);
        return Failed("KavGifPageOpen for writing", rc);
    }
    PageData tags;
    std::string error;
    rc = ReadPageTags(reinterpret_cast<TagList *>(KavGifPageTags(in)), tags);
    if (rc == 0) rc = SetPageTags(reinterpret_cast<TagList *>(KavGifPageTags(out)), tags);
    if (rc != 0) error = Failed("copying the page's tags", rc);
    uint8_t buffer[4096];
    while (error.empty()) {
        const int got = KavGifPageRead(in, buffer, sizeof buffer);
        if (got < 0) {
            if (KavGifError(from) != KavErrPageEnd) error = Failed("KavGifPageRead", KavGifError(from));
            break;
        }
        // A short write counts as a failure too.
        if (KavGifPageWrite(out, buffer, static_cast<uint32_t>(got)) != got) error = Failed("KavGifPageWrite", KavGifError(to));
    }
    KavGifPageClose(in);
    // Both pages are closed even after an error, but the close status is reported only if nothing
    // failed earlier, so the first cause is kept.
    rc = KavGifPageClose(out);
    if (error.empty() && rc != 0) error = Failed("KavGifPageClose", rc);
    return error;
}

}  // namespace

std::string DriverCopyWithDetails(const std::string &from, const std::string &to) {
    Document source(from, OpenExisting, true);
    if (source.made != 0) return Failed("opening the source", source.made);
    Document target(to, NewFileWhateverIsThere, true);
    if (target.made != 0) return Failed("creating the copy", target.made);
    auto *sourceTags = reinterpret_cast<TagList *>(KavGifDocTags(source.doc));
    auto *targetTags = reinterpret_cast<TagList *>(KavGifDocTags(target.doc));
    DocumentData details;
    int rc = ReadDocumentTags(sourceTags, details);
    if (rc == 0) rc = SetDocumentTags(targetTags, details);
    if (rc != 0) return Failed("copying the document's tags", rc);
    for (int k = 1; k <= KavGifDocPageCount(source.doc); ++k) {
        const std::string error = CopyPage(source.doc, target.doc, k);
        if (!error.empty()) return "page " + std::to_string(k) + ": " + error;
    }
    // Closed explicitly because the destructor would discard the status, and a failure while
    // closing the new file would go unnoticed.
    const int closed = KavGifDocClose(target.doc);
    return closed == 0 ? "" : Failed("KavGifDocClose", closed);
}
