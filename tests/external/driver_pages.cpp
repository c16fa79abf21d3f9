/*
 * Runs the GIF driver through its own entry points, either to read a whole file into plain
 * structures or to copy it page by page into a new file. Both jobs open their files through a
 * small holder class that keeps the first failing status, which has to be checked before the
 * document is used, and that frees the document on every way out. For a page the tags are handled
 * first and its data after them, in chunks, until the driver reports the end of the page. Errors
 * are passed up as text, where an empty string means success, and a non-empty one ends the page
 * loops.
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
    // Each step runs only while `made` is 0, so `made` ends up with the first failure.
    // KavGifDocOpen takes nothing but the document, so the name, the flags and the request for
    // details must be in its tags before the call.
    Document(const std::string &path, int32_t openFlags, bool details) {
        made = KavGifNew(&doc);
        if (made != 0) {
            // Cleared so that the destructor does not free a document that was never made.
            doc = nullptr;
            return;
        }
        auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        Tag *name = TagListFind(tags, 4104);
        // The count includes the terminating NUL that c_str() supplies: "a.gif" gives 6.
        const int count = static_cast<int>(path.size() + 1);
        made = TagSetCount(name, count);
        if (made == 0) made = TagSetValues(name, 0, TagTypeAscii, count, path.c_str());
        if (made == 0) made = TagSetValue(TagListFind(tags, 2314), openFlags);
        if (made == 0 && details) {
            // The tag is not among the defaults, so it has to be made and added to the list before
            // its value is set.
            Tag *ask = TagNew(TagReportGifDetails, TagTypeLong, 0);
            made = TagListAdd(tags, ask);
            if (made == 0) made = TagSetValue(ask, 1);
        }
        if (made == 0) made = KavGifDocOpen(doc);
    }
    ~Document() {
        if (doc) KavGifFree(doc);
    }
    // A copy would hold the same pointer and free the document a second time.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    GifDocument *doc = nullptr;
    int made = 0;
};

// Gives -1 when the value cannot be read, so a stored -1 looks the same as a missing tag.
int32_t Value(TagList *tags, int number) {
    int32_t v = -1;
    return TagGetValue(TagListFind(tags, number), &v) == 0 ? v : -1;
}

// Fills `p` from page k, counted from 1, and returns an empty string or the error. Once the page
// is open, every path runs through the KavGifPageClose at the end.
std::string ReadPage(GifDocument *doc, int k, int32_t chunk, DriverPage &p) {
    GifPage *page = nullptr;
    int rc = KavGifPageOpen(doc, &page, k, 0);
    // -1 says only that the open failed and the reason is kept in the document; another code is
    // the reason itself.
    if (rc != 0) return Failed("KavGifPageOpen", rc == -1 ? KavGifError(doc) : rc);
    auto *tags = reinterpret_cast<TagList *>(KavGifPageTags(page));
    p.width = Value(tags, 256);
    p.height = Value(tags, 257);
    p.bits = Value(tags, 258);
    p.photometric = Value(tags, 262);
    p.compression = Value(tags, 259);
    p.left = Value(tags, 286);
    p.top = Value(tags, 287);
    p.transparent = Value(tags, TagTransparentIndex);
    p.delay = Value(tags, TagDelay);
    p.disposal = Value(tags, TagDisposal);
    p.userInput = Value(tags, TagUserInput);
    Tag *map = TagListFind(tags, 320);
    int32_t count = 0;
    std::string error;
    // A page without a colour map, or with an empty one, is not an error; colorMap simply stays
    // empty.
    if (TagGetCount(map, &count) == 0 && count > 0) {
        p.colorMap.resize(static_cast<size_t>(count));
        rc = TagGetValues(map, 0, TagTypeShort, count, p.colorMap.data());
        if (rc != 0) error = Failed("TagGetValues of the colour map", rc);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    while (error.empty()) {
        const int got = KavGifPageRead(page, buffer.data(), chunk);
        if (got < 0) {
            // A negative result also marks the normal end of the data, so the document's error
            // code has to tell the end from a real failure.
            if (KavGifError(doc) != KavErrPageEnd) error = Failed("KavGifPageRead", KavGifError(doc));
            break;
        }
        // Only the first `got` bytes are new; the rest of the buffer may still hold an earlier
        // chunk.
        p.lzw.insert(p.lzw.end(), buffer.begin(), buffer.begin() + got);
    }
    KavGifPageClose(page);
    return error;
}

}  // namespace

DriverFile DriverRead(const std::string &path, int32_t chunk, bool details) {
    DriverFile out;
    // Nothing here closes the document explicitly; its destructor does so on each return.
    Document d(path, OpenExisting, details);
    if (d.made != 0) {
        out.error = Failed("opening the document", d.made);
        return out;
    }
    auto *docTags = reinterpret_cast<TagList *>(KavGifDocTags(d.doc));
    out.loopCount = Value(docTags, TagLoopCount);
    out.background = Value(docTags, TagBackgroundIndex);
    out.aspect = Value(docTags, TagPixelAspect);
    Tag *comment = TagListFind(docTags, TagComment);
    int32_t count = 0;
    // The comment is optional, and hasComment keeps a missing one apart from one with empty text.
    if (comment && TagGetCount(comment, &count) == 0 && count > 0) {
        out.hasComment = true;
        std::string text(static_cast<size_t>(count), '\0');
        if (TagGetValues(comment, 0, TagTypeAscii, count, &text[0]) != 0) out.error = "TagGetValues of the comment";
        if (text.back() != '\0') out.error = "the comment has no NUL after it";
        // The count includes the NUL, so it is cut off here: "hello" arrives as 6 characters and
        // is stored as 5.
        out.comment = text.substr(0, text.size() - 1);
    }
    const int pages = KavGifDocPageCount(d.doc);
    // The count is signed, and a negative one must not be turned into a huge size_t.
    out.pages.resize(pages > 0 ? static_cast<size_t>(pages) : 0);
    // The driver counts pages from 1 and the vector from 0, so page 1 goes to pages[0].
    for (int k = 1; k <= KavGifDocPageCount(d.doc) && out.error.empty(); ++k) {
        out.error = ReadPage(d.doc, k, chunk, out.pages[static_cast<size_t>(k) - 1]);
    }
    return out;
}

namespace {

constexpr int32_t NewFileWhateverIsThere = 0x30002;

// Copies the tag's values into `to`'s tag of the same number (added when
// missing), as the type given; nothing when `from` has none.
int CopyTag(TagList *from, TagList *to, int number, int type) {
    Tag *source = TagListFind(from, number);
    int32_t count = 0;
    // A tag that is missing or empty in the source counts as success, and the target keeps what it
    // had.
    if (!source || TagGetCount(source, &count) != 0 || count <= 0) return 0;
    // One 32-bit element per value is enough for the long type and more than enough for the short
    // and text types.
    std::vector<uint32_t> values(static_cast<size_t>(count));
    int rc = TagGetValues(source, 0, type, count, values.data());
    Tag *target = TagListFind(to, number);
    if (rc == 0 && !target) {
        target = TagNew(number, type, 0);
        rc = TagListAdd(to, target);
    }
    // The count is set before the values because a new tag is created with none and an existing
    // one may have a different count.
    if (rc == 0) rc = TagSetCount(target, count);
    if (rc == 0) rc = TagSetValues(target, 0, type, count, values.data());
    return rc;
}

std::string CopyPage(GifDocument *from, GifDocument *to, int k) {
    GifPage *in = nullptr;
    GifPage *out = nullptr;
    int rc = KavGifPageOpen(from, &in, k, 0);
    if (rc != 0) return Failed("KavGifPageOpen for reading", rc);
    rc = KavGifPageOpen(to, &out, k, 1);
    if (rc != 0) {
        // The source page is already open and no later code would close it on this path.
        KavGifPageClose(in);
        return Failed("KavGifPageOpen for writing", rc);
    }
    auto *inTags = reinterpret_cast<TagList *>(KavGifPageTags(in));
    auto *outTags = reinterpret_cast<TagList *>(KavGifPageTags(out));
    // Each tag number is paired with the type in which its values are read and written. Tag 259,
    // which ReadPage reports, is not in the list.
    const std::pair<int, int> copied[] = {{258, TagTypeLong}, {256, TagTypeLong}, {257, TagTypeLong},
                                          {262, TagTypeShort}, {320, TagTypeShort}, {286, TagTypeLong},
                                          {287, TagTypeLong}, {TagTransparentIndex, TagTypeLong},
                                          {TagDelay, TagTypeLong}, {TagDisposal, TagTypeLong},
                                          {TagUserInput, TagTypeLong}};
    std::string error;
    for (const auto &c : copied) {
        rc = CopyTag(inTags, outTags, c.first, c.second);
        // The loop goes on after a failure, so the text names the last one; the data loop below is
        // then skipped.
        if (rc != 0) error = Failed("copying a page tag", rc);
    }
    uint8_t buffer[4096];
    while (error.empty()) {
        const int got = KavGifPageRead(in, buffer, sizeof buffer);
        if (got < 0) {
            if (KavGifError(from) != KavErrPageEnd) error = Failed("KavGifPageRead", KavGifError(from));
            break;
        }
        // Writing fewer bytes than were read counts as a failure too, and the loop ends at its
        // next test.
        if (KavGifPageWrite(out, buffer, static_cast<uint32_t>(got)) != got) error = Failed("KavGifPageWrite", KavGifError(to));
    }
    KavGifPageClose(in);
    // The output page is closed even after an error. Its status is reported only if nothing failed
    // earlier, so the first cause is not hidden.
    rc = KavGifPageClose(out);
    if (error.empty() && rc != 0) error = Failed("KavGifPageClose", rc);
    return error;
}

}  // namespace

std::string DriverCopyWithDetails(const std::string &from, const std::string &to) {
    Document source(from, OpenExisting, true);
    if (source.made != 0) return Failed("opening the source", source.made);
    // If this open fails, the return still frees both documents through their destructors.
    Document target(to, NewFileWhateverIsThere, true);
    if (target.made != 0) return Failed("creating the copy", target.made);
    auto *sourceTags = reinterpret_cast<TagList *>(KavGifDocTags(source.doc));
    auto *targetTags = reinterpret_cast<TagList *>(KavGifDocTags(target.doc));
    // The document's tags are copied before the first page is opened for writing. The comment is
    // text and the other five are copied as long values.
    for (int number : {TagLoopCount, TagBackgroundIndex, TagPixelAspect, TagComment, TagScreenWidth, TagScreenHeight}) {
        const int rc = CopyTag(sourceTags, targetTags, number, number == TagComment ? TagTypeAscii : TagTypeLong);
        if (rc != 0) return Failed("copying a document tag", rc);
    }
    for (int k = 1; k <= KavGifDocPageCount(source.doc); ++k) {
        const std::string error = CopyPage(source.doc, target.doc, k);
        // The page number is put in front of the text, as in "page 2: KavGifPageWrite failed with"
        // and the code.
        if (!error.empty()) return "page " + std::to_string(k) + ": " + error;
    }
    // Closed here rather than left to the destructor, which ignores the status, so that a failure
    // while finishing the file reaches the caller.
    const int closed = KavGifDocClose(target.doc);
    return closed == 0 ? "" : Failed("KavGifDocClose", closed);
}
