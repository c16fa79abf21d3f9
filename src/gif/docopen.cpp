// Connecting a document to its file: open and scan an existing GIF, or
// create a new file for the writer.
#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/transfer.h"
#include "fileio/network.h"
#include "gif/openparams.h"
#include "gif/scanner.h"
#include "gif/writer.h"
#include "platform/platform.h"

namespace {

// A document tag's value, 0 when the list has no such tag or it no value.
int32_t DocumentTagValue(TagList *tags, int number) {
    int32_t value = 0;
    if (TagGetValue(TagListFind(tags, number), &value) != 0) return 0;
    return value;
}

// The list's tag of that number, added first when it has none. 0, or the
// code of a failed add.
int32_t FindOrAddTag(TagList *tags, int number, int type, Tag *&tag) {
    tag = TagListFind(tags, number);
    if (tag) return 0;
    tag = TagNew(number, type, 0);
    if (!tag) return KavErrNoMemory;
    return TagListAdd(tags, tag);
}

// Sets the tag's value, adding the tag to the list first when it has none.
int32_t SetReportTag(TagList *tags, int number, int32_t value) {
    Tag *tag = nullptr;
    const int32_t rc = FindOrAddTag(tags, number, TagTypeLong, tag);
    return rc != 0 ? rc : TagSetValue(tag, value);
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

// Sets a report tag that the file has no value for to no value at all,
// so that a value from an earlier file or from the host does not pass for
// this file's. 0, or the host's code.
int32_t ClearReportTag(TagList *tags, int number) {
    Tag *tag = TagListFind(tags, number);
    return tag ? TagSetCount(tag, 0) : 0;
}

// The comment text as an ASCII tag, its count including the NUL after it.
int32_t SetCommentTag(TagList *tags, const GifStreamDetails &d) {
    Tag *tag = nullptr;
    int32_t rc = FindOrAddTag(tags, TagComment, TagTypeAscii, tag);
    if (rc == 0) rc = TagSetCount(tag, d.commentBytes + 1);
    if (rc == 0 && d.commentBytes > 0) rc = TagSetValues(tag, 0, TagTypeAscii, d.commentBytes, d.comment);
    static constexpr uint8_t Nul = 0;
    if (rc == 0) rc = TagSetValues(tag, d.commentBytes, TagTypeAscii, 1, &Nul);
    return rc;
}

// The global colour table in the colour map's layout, no values without one.
int32_t SetGlobalColorMapTag(GifDocument *doc) {
    Tag *tag = nullptr;
    int32_t rc = FindOrAddTag(doc->docTags, TagGlobalColorMap, TagTypeShort, tag);
    const GifColorTable table = GifColorTableOf(doc->screenPackedRead);
    const int entries = table.present ? table.Entries() : 0;
    if (rc == 0) rc = TagSetCount(tag, 3 * entries);
    const uint8_t *rgb = doc->header + HeaderColorTableOffset;
    for (int component = 0; rc == 0 && component < 3; ++component) {
        for (int k = 0; k < entries; ++k) {
            const uint16_t value = static_cast<uint16_t>(rgb[3 * k + component] * 257);
            TagSetValues(tag, component * entries + k, TagTypeShort, 1, &value);
        }
    }
    return rc;
}

// The header's own colour resolution, sort flag and global table. The
// header kept for writing goes back to the file's own packed byte too.
int32_t ReportTables(GifDocument *doc) {
    doc->header[GifScreenDescriptor::Offset + 4] = doc->screenPackedRead;
    const GifScreenDescriptor screen = GifScreenDescriptor::Parse(doc->header);
    int32_t rc = SetReportTag(doc->docTags, TagColorResolution, screen.ResolutionBits());
    if (rc == 0) rc = SetReportTag(doc->docTags, TagGlobalTableSorted, (screen.packed & GifPackedScreenSorted) ? 1 : 0);
    if (rc == 0) rc = SetGlobalColorMapTag(doc);
    return rc;
}

// The raw bytes of the file from `from` up to `to` in an ASCII tag (no
// values when there are none). 0, or the code of what failed.
int32_t SetFileBytesTag(GifDocument *doc, TagList *tags, int number, int32_t from, int32_t to) {
    Tag *tag = nullptr;
    int32_t rc = FindOrAddTag(tags, number, TagTypeAscii, tag);
    const int32_t n = to > from ? to - from : 0;
    if (rc == 0) rc = TagSetCount(tag, n);
    if (rc != 0 || n == 0) return rc;
    auto *bytes = static_cast<uint8_t *>(platform::LocalBlockAlloc(static_cast<size_t>(n), false));
    if (!bytes) return KavErrNoMemory;
    rc = GifSeekOrLose(doc, from) ? GifReadExact(doc, bytes, static_cast<uint32_t>(n)) : KavErrSeek;
    if (rc == 0) rc = TagSetValues(tag, 0, TagTypeAscii, n, bytes);
    platform::LocalBlockFree(bytes);
    return rc;
}

// The document tags of the GIF details. 0, or the code of a failed report.
int32_t ReportDetails(GifDocument *doc, const GifStreamDetails &d) {
    TagList *tags = doc->docTags;
    const GifScreenDescriptor screen = GifScreenDescriptor::Parse(doc->header);
    int32_t rc = d.loopCount >= 0 ? SetReportTag(tags, TagLoopCount, d.loopCount) : ClearReportTag(tags, TagLoopCount);
    if (rc == 0) rc = SetReportTag(tags, TagBackgroundIndex, screen.background);
    if (rc == 0) rc = SetReportTag(tags, TagPixelAspect, screen.aspect);
    if (rc == 0) rc = SetReportTag(tags, TagScreenWidth, screen.width);
    if (rc == 0) rc = SetReportTag(tags, TagScreenHeight, screen.height);
    if (rc == 0) rc = d.comments > 0 ? SetCommentTag(tags, d) : ClearReportTag(tags, TagComment);
    if (rc == 0 && doc->keepTables) rc = ReportTables(doc);
    // The blocks between the last image and the trailer; a stream kept up
    // to where it broke has no trailer to carry them to.
    if (rc == 0 && doc->carryBlocks) {
        const int32_t last = doc->pageCount;
        const bool ended = doc->trailerAt >= 0 && doc->streamBreak < 0 && !doc->imagesBeyondIndex;
        rc = SetFileBytesTag(doc, tags, TagTrailingBlocks, ended ? PageEndOf(doc, last) : 0,
                             ended ? doc->trailerAt : 0);
    }
    return rc;
}

// The details tag is looked up only once a file is open: an open that
// fails asks the host for no tag it did not ask for before. That one
// lookup is all a host that does not set it sees of the details.
void NoteDetailsWanted(GifDocument *doc) {
    doc->reportDetails = DocumentTagValue(doc->docTags, TagReportGifDetails) != 0 ? 1 : 0;
    // The tables and blocks go with the details; a host without them is
    // asked for neither.
    doc->keepTables = doc->reportDetails && DocumentTagValue(doc->docTags, TagKeepTables) != 0 ? 1 : 0;
    doc->carryBlocks = doc->reportDetails && DocumentTagValue(doc->docTags, TagCarryBlocks) != 0 ? 1 : 0;
    doc->resolutionFixed = doc->keepTables;  // an opened file keeps its own
    doc->pagesFinished = 0;
}

// The scan, with the details collected when the host asked for them.
int32_t ScanAndReport(GifDocument *doc) {
    if (!doc->reportDetails) return KeepWholeImages(doc, GifScanStream(doc));
    GifStreamDetails details;
    doc->streamDetails = &details;
    int32_t rc = KeepWholeImages(doc, GifScanStream(doc));
    doc->streamDetails = nullptr;
    if (rc == 0) rc = ReportDetails(doc, details);
    details.Release();
    return rc;
}

// A host that put TagNetworkFailure in the list learns why the open's
// network attempt, or a read of the source during the open, failed. The
// tag is looked for only then, so a host that opens no URL, or opens them
// all, sees every call it always saw.
void ReportNetworkFailure(GifDocument *doc) {
    const int32_t cause = LastNetworkFailure();
    if (cause == 0) return;
    if (Tag *tag = TagListFind(doc->docTags, TagNetworkFailure)) TagSetValue(tag, cause);
}

}  // namespace

extern "C" {

int KAV_CALL KavGifDocOpen(GifDocument *doc) {
    if (DocumentTagValue(doc->docTags, TagNotOpenable) != 0) return KavErrNotGif;
    doc->wholeStream = doc->wholeStreamAsked = 0;

    // The cause of an earlier open on this thread is not this one's.
    ClearNetworkFailure();
    doc->fileHandle = OpenDocumentFile(doc->io, doc->docTags);
    if (doc->fileHandle < 0) ReportNetworkFailure(doc);
    if (doc->fileHandle >= 0) {
        NoteDetailsWanted(doc);
        doc->creating = 0;
        const int32_t rc = ScanAndReport(doc);
        if (rc < 0) {
            ReportNetworkFailure(doc);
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
    NoteDetailsWanted(doc);
    doc->creating = 1;
    doc->pageCount = 0;
    doc->imagesBeyondIndex = 0;
    doc->trailerAt = -1;
    doc->streamBreak = -1;
    doc->headerValid = 0;
    doc->leadBytes = 0;
    for (GifImageControl &c : doc->imageControl) c = {};
    for (int32_t i = 0; i < doc->morePagesRoom; ++i) doc->morePages[i].control = {};
    // A created file's colour resolution comes from page 1 or the host's tag.
    doc->resolutionFixed = 0;
    GifSetDefaultHeader(doc);
    PageStartOf(doc, 1) = 0;
    return 0;
}

}  // extern "C"
