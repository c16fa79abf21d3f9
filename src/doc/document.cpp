// The document context: making documents, closing their file and releasing
// their record, and the small entry points that read or exchange what a
// document holds.
#include <cstdint>
#include <cstring>

#include "abi/tags.h"
#include "doc/document.h"
#include "fileio/builtin.h"
#include "platform/platform.h"

namespace {

// The first letter lands in the highest byte: 0x4B, 0x41, 0x56, 0x56 give 0x4B415656, which stays
// positive in an int32_t.
constexpr int32_t DefaultIoCode = ('K' << 24) | ('A' << 16) | ('V' << 8) | 'V';
constexpr int32_t DefaultOpenFlags = OpenFlagCreate | 2;  // create when missing; read and write

// A tag with hasValue false is created without a value, and its value field is never read.
struct DefaultTag {
    int number;
    int type;
    bool hasValue;
    int32_t value;
};

// In the order the tags are created and, for those with a value, set.
constexpr DefaultTag DefaultDocumentTags[] = {
    {TagFileName, TagTypeAscii, false, 0},
    {TagFileFormat, TagTypeLong, true, GifFileFormat},
    {TagIoCode, TagTypeLong, true, DefaultIoCode},
    {TagBaseLocation, TagTypeLong, true, 0},  // no base location
    {TagOpenFlags, TagTypeLong, true, DefaultOpenFlags},
};

}  // namespace

// Does nothing when no file is open. The handle is dropped even when the close fails, so a second
// call returns 0 and cannot close the same handle twice. Positive results of the close are
// reported as 0.
int32_t GifDocCloseFile(GifDocument *doc) {
    if (doc->fileHandle < 0) return 0;
    const int32_t rc = IoClose(doc->io, doc->fileHandle);
    doc->fileHandle = -1;
    return rc < 0 ? rc : 0;
}

// Makes room for k pages in all, of which morePages holds only those past MaxPages; a k up to
// MaxPages allocates nothing. With no room yet, k = MaxPages + 1 needs one slot and gets MaxPages
// of them. On false the old slots and their room are unchanged.
bool GifDocHoldPages(GifDocument *doc, int k) {
    const int32_t needed = k - MaxPages;
    if (needed <= doc->morePagesRoom) return true;
    // The room doubles, so the copying stays a small part of the scan.
    int32_t room = doc->morePagesRoom > 0 ? doc->morePagesRoom : MaxPages;
    while (room < needed) {
        // Checked before doubling, so that neither the slot count nor its size in bytes passes
        // INT32_MAX.
        if (room > (INT32_MAX / 2) / static_cast<int32_t>(sizeof(GifPageSlot))) return false;
        room *= 2;
    }
    auto *slots = static_cast<GifPageSlot *>(
        platform::LocalBlockAlloc(static_cast<size_t>(room) * sizeof(GifPageSlot), false));
    if (!slots) return false;
    if (doc->morePages) {
        std::memcpy(slots, doc->morePages, static_cast<size_t>(doc->morePagesRoom) * sizeof(GifPageSlot));
        platform::LocalBlockFree(doc->morePages);
    }
    // Only the slots past the old room are cleared; the copied ones keep their contents.
    for (int32_t i = doc->morePagesRoom; i < room; ++i) slots[i] = {0, 0, {}};
    doc->morePages = slots;
    doc->morePagesRoom = room;
    return true;
}

// The list is searched on the first call only and the answer kept, so changing the tag afterwards
// has no effect on this document. A missing or unreadable tag counts as 0.
bool GifWholeStreamWanted(GifDocument *doc) {
    if (!doc->wholeStreamAsked) {
        doc->wholeStreamAsked = 1;
        int32_t value = 0;
        Tag *tag = TagListFind(doc->docTags, TagWholeStream);
        doc->wholeStream = tag && TagGetValue(tag, &value) == 0 && value != 0 ? 1 : 0;
    }
    return doc->wholeStream != 0;
}

// Also takes a half-built document from KavGifNew2, hence the null checks. It does not close the
// file, and it leaves a tag list the document does not own to its owner. The record goes last
// because its fields are read until then.
void GifDocRelease(GifDocument *doc) {
    if (doc->morePages) platform::LocalBlockFree(doc->morePages);
    if (doc->docTags && doc->ownsDocTags) TagListFree(doc->docTags);
    if (doc->header) platform::LocalBlockFree(doc->header);
    platform::LocalBlockFree(doc);
}

extern "C" {

int KAV_CALL KavGifNew(GifDocument **doc) {
    TagList *list = nullptr;
    int rc = TagListNew(&list);
    if (rc != 0) return rc;
    for (const DefaultTag &t : DefaultDocumentTags) {
        rc = TagListAdd(list, TagNew(t.number, t.type, 0));
        if (rc != 0) {
            TagListFree(list);
            return rc;
        }
    }
    for (const DefaultTag &t : DefaultDocumentTags) {
        if (t.hasValue) TagSetValue(TagListFind(list, t.number), t.value);
    }
    // KavGifNew2 only borrows the list, so on failure it is still to be freed here; on success
    // ownsDocTags hands it to the document.
    rc = KavGifNew2(doc, list);
    if (rc != 0) {
        TagListFree(list);
        return rc;
    }
    (*doc)->ownsDocTags = 1;
    (*doc)->pageCount = 0;
    return 0;
}

// The caller keeps ownership of docTags, which must outlive the document's use of it. *doc is
// written only on success.
int KAV_CALL KavGifNew2(GifDocument **doc, TagList *docTags) {
    auto *d = static_cast<GifDocument *>(platform::LocalBlockAlloc(sizeof(GifDocument), false));
    if (!d) return KavErrNoMemory;
    // An empty ring: the head points to itself in both directions.
    d->openPages.next = d->openPages.prev = &d->openPages;
    d->fileHandle = -1;
    d->filePos = 0;
    d->lastError = 0;
    // Null until allocated below, so that GifDocRelease can run if that allocation fails.
    d->header = nullptr;
    d->docTags = docTags;
    d->ownsDocTags = 0;
    // Not set again until a document is opened, but page operations called
    // too early must not act on leftover heap contents.
    d->headerValid = 0;
    d->creating = 0;
    d->imagesBeyondIndex = 0;
    d->trailerAt = -1;
    d->wholeImages = 0;
    d->wholeImagesEnd = -1;
    d->streamBreak = -1;
    d->reportDetails = 0;
    d->streamDetails = nullptr;
    d->leadBytes = 0;
    d->morePages = nullptr;
    d->morePagesRoom = 0;
    d->wholeStream = d->wholeStreamAsked = 0;
    d->keepTables = d->carryBlocks = 0;
    d->screenPackedRead = 0;
    d->resolutionFixed = 0;
    d->pagesFinished = 0;
    d->scanAhead = nullptr;
    d->header = static_cast<uint8_t *>(platform::LocalBlockAlloc(HeaderBufferSize, false));
    if (!d->header) {
        GifDocRelease(d);
        return KavErrNoMemory;
    }
    d->fileFormatTag = TagListFind(docTags, TagFileFormat);
    d->defaultIo = 1;
    d->io = BuiltinIoTableW;
    d->pageCount = 0;
    *doc = d;
    return 0;
}

// The table is copied, so the caller's own need not stay alive. Clearing defaultIo makes
// KavGifGetIOFns hand this table back as it is, wide or narrow.
int KAV_CALL KavGifSetIOFns(GifDocument *doc, const IoFunctionTable *table) {
    std::memcpy(&doc->io, table, sizeof(IoFunctionTable));
    doc->defaultIo = 0;
    return 0;
}

// Only the copy handed out is swapped; the document goes on using its own table.
int KAV_CALL KavGifGetIOFns(GifDocument *doc, IoFunctionTable *out) {
    if (doc->defaultIo == 1 && IoTableIsWide(doc->io)) {
        // A caller of the narrow entry point expects narrow-name operations.
        std::memcpy(out, &BuiltinIoTableA, sizeof(IoFunctionTable));
    } else {
        std::memcpy(out, &doc->io, sizeof(IoFunctionTable));
    }
    return 0;
}

// Hands out the table in use without a swap: for a new document the wide built-in one, where
// KavGifGetIOFns gives the narrow one.
int KAV_CALL KavGifGetIOFnsW(GifDocument *doc, IoFunctionTable *out) {
    std::memcpy(out, &doc->io, sizeof(IoFunctionTable));
    return 0;
}

int KAV_CALL KavGifError(GifDocument *doc) { return doc->lastError; }

// The address of the live list, not a copy; ownership does not change.
KavAddrResult KAV_CALL KavGifDocTags(GifDocument *doc) {
    return reinterpret_cast<KavAddrResult>(doc->docTags);
}

int KAV_CALL KavGifDocPageCount(GifDocument *doc) { return doc->pageCount; }

// The flag is set to 1 whatever the document holds, and may be null; the second argument is
// ignored.
int KAV_CALL KavGifDocPageCheck(GifDocument *doc, int32_t, int *flag) {
    if (flag) *flag = 1;
    return doc->pageCount;
}

}  // extern "C"

#if !defined(_WIN32)
// The wide-name set-up is the same function under a second export name.
extern "C" KAV_EXPORT int KAV_CALL KavGifSetIOFnsW(GifDocument *, const IoFunctionTable *)
    __attribute__((alias("KavGifSetIOFns")));
#endif
