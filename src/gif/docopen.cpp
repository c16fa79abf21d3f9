// Connecting a document to its file: open and scan an existing GIF, or
// create a new file for the writer.
#include "abi/entrytable.h"
#include "abi/errors.h"
#include "gif/openparams.h"
#include "gif/scanner.h"
#include "gif/writer.h"

namespace {

// A document tag's value, 0 when the list has no such tag or it no value.
int32_t DocumentTagValue(TagList *tags, int number) {
    int32_t value = 0;
    if (TagGetValue(TagListFind(tags, number), &value) != 0) return 0;
    return value;
}

// Sets the tag's value, adding the tag to the list first when it has none.
int32_t SetReportTag(TagList *tags, int number, int32_t value) {
    Tag *tag = TagListFind(tags, number);
    if (!tag) {
        tag = TagNew(number, TagTypeLong, 0);
        if (!tag) return KavErrNoMemory;
        const int32_t rc = TagListAdd(tags, tag);
        if (rc != 0) return rc;
    }
    return TagSetValue(tag, value);
}

// A scan that found more than the index shows, a stream broken after whole
// images or holding more than the index takes, asks the host whether it
// wants them: only then, so that a host that never asks sees every tag call
// it always saw. The scan's result, or 0 with the whole images indexed and
// reported, or the code of a failed report.
int32_t KeepWholeImages(GifDocument *doc, int32_t scanned) {
    const bool broken = scanned < 0 && doc->streamBreak >= 0 && doc->wholeImages > 0;
    if (!broken && !(scanned == 0 && doc->imagesBeyondIndex)) return scanned;
    if (DocumentTagValue(doc->docTags, TagKeepWholeImages) == 0) return scanned;
    if (broken) GifIndexWholeImages(doc);
    int32_t rc = SetReportTag(doc->docTags, TagImagesInStream, doc->wholeImages);
    if (rc == 0) rc = SetReportTag(doc->docTags, TagWholeImagesEnd, doc->wholeImagesEnd);
    if (rc == 0) rc = SetReportTag(doc->docTags, TagStreamBreak, doc->streamBreak);
    return rc;
}

}  // namespace

extern "C" {

int KAV_CALL KavGifDocOpen(GifDocument *doc) {
    if (DocumentTagValue(doc->docTags, TagNotOpenable) != 0) return KavErrNotGif;

    doc->fileHandle = OpenDocumentFile(doc->io, doc->docTags);
    if (doc->fileHandle >= 0) {
        doc->creating = 0;
        const int32_t rc = KeepWholeImages(doc, GifScanStream(doc));
        if (rc < 0) {
            GifDocCloseFile(doc);  // no page is open yet
            doc->lastError = rc;
            return rc;
        }
        doc->headerValid = 1;
        if (doc->fileFormatTag) TagSetValue(doc->fileFormatTag, GifFileFormat);
        // One positioning at the end first: a network source read by ftp
        // learns its length there.
        doc->filePos = IoSeek(doc->io, doc->fileHandle, 0, IoSeekEnd);
        if (doc->filePos != 0) doc->filePos = IoSeek(doc->io, doc->fileHandle, 0, IoSeekStart);
        return 0;
    }

    doc->fileHandle = CreateDocumentFile(doc->io, doc->docTags, doc->fileHandle);
    if (doc->fileHandle < 0) {
        doc->lastError = doc->fileHandle;
        return doc->fileHandle;
    }
    doc->creating = 1;
    doc->pageCount = 0;
    doc->imagesBeyondIndex = 0;
    doc->trailerAt = -1;
    doc->streamBreak = -1;
    doc->headerValid = 0;
    GifSetDefaultHeader(doc);
    PageStartOf(doc, 1) = 0;
    return 0;
}

}  // extern "C"
