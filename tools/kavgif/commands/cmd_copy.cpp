// kavgif copy IN OUT: every page of IN, its tags and LZW bytes, written
// through the driver as the new file OUT, page by page: the tool holds one
// chunk of a page at a time, whatever the size of the file.
#include <cstdio>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/hosttags.h"
#include "commands/commands.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "os/showntext.h"

namespace {

// Pages move in host reads and writes of this many bytes: a multiple of
// 255, so that the copy's sub-blocks are all full but the last of a page.
constexpr int32_t CopyChunk = 255 * 256;

// When OUT is IN itself, every page is held before the file is made again.
int HoldPages(const HostDocument &doc, const char *in, std::vector<PageData> &pages) {
    pages.resize(static_cast<size_t>(doc.PageCount()));
    for (size_t k = 0; k < pages.size(); ++k) {
        HostPage page(doc, static_cast<int32_t>(k + 1), 0);
        if (page.Opened() != 0) return ReportFailure(in, "cannot open a page", page.Opened(), doc.FileNote());
        int rc = ReadPageTags(page.Tags(), pages[k]);
        if (rc == 0) rc = page.ReadAll(pages[k].data);
        if (rc != 0) return ReportFailure(in, "cannot read a page", rc, doc.FileNote());
    }
    return 0;
}

// Page k from the source to the copy in chunks, never held whole.
int StreamPage(const HostDocument &source, const char *in, const HostDocument &copy, const char *out, int k,
               std::vector<uint8_t> &chunk) {
    HostPage from(source, k, 0);
    if (from.Opened() != 0) return ReportFailure(in, "cannot open a page", from.Opened(), source.FileNote());
    PageData tags;
    int rc = ReadPageTags(from.Tags(), tags);
    if (rc != 0) return ReportFailure(in, "cannot read a page", rc, source.FileNote());
    HostPage to(copy, k, 1);
    if (to.Opened() != 0) return ReportFailure(out, "cannot open a page for writing", to.Opened(), copy.FileNote());
    rc = SetPageTags(to.Tags(), tags);
    if (rc != 0) return ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote());
    // Even an empty page is written once: its descriptor comes with the first write.
    for (bool first = true;; first = false) {
        size_t got = 0;
        rc = from.ReadSome(chunk.data(), static_cast<int32_t>(chunk.size()), got);
        if (rc != 0) return ReportFailure(in, "cannot read a page", rc, source.FileNote());
        if (got == 0 && !first) break;
        rc = to.Write(chunk.data(), got);
        if (rc != 0) return ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote());
        if (got == 0) break;
    }
    rc = to.Close();
    return rc != 0 ? ReportPageWriteFailure(out, static_cast<size_t>(k), tags, rc, copy.FileNote()) : 0;
}

// The copy, page by page, read back and put in place. 0, or 1 after the
// reason was printed.
int StreamCopy(const LoadedDriver &driver, const HostDocument &source, const char *in, const char *out,
               const DocumentData &details) {
    const int pageCount = source.PageCount();
    OutputFile file(out);
    {
        HostDocument copy(driver);
        if (CreateGifDocument(copy, file, out, &details) != 0) return 1;
        std::vector<uint8_t> chunk(CopyChunk);
        int rc = 0;
        for (int k = 1; k <= pageCount && rc == 0; ++k) rc = StreamPage(source, in, copy, out, k, chunk);
        if (rc != 0) return rc;
        rc = copy.Close();
        if (rc != 0) return ReportFailure(out, "cannot finish the new file", rc, copy.FileNote());
    }
    return FinishGifDocument(driver, file, out, static_cast<size_t>(pageCount));
}

// 0, or 1 after the reason was printed; `pageCount` the pages copied.
// `stream` what the driver found of a source that breaks or holds more
// images than it indexes.
int MakeCopy(const LoadedDriver &driver, const char *in, const char *openAs, const char *out, size_t &pageCount,
             StreamReport &stream) {
    std::vector<PageData> held;
    DocumentData details;
    {
        HostDocument source(driver);
        // Every block, table and page of the source, interlaced ones as
        // they are: the copy is the source but for its sub-block framing.
        source.CarryBlocks();
        int rc = source.OpenForReading(openAs);
        if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, source.FileNote());
        pageCount = static_cast<size_t>(source.PageCount());
        stream = source.Stream();
        rc = ReadDocumentTags(source.Tags(), details);
        if (rc != 0) return ReportFailure(in, "cannot read the document's tags", rc, source.FileNote());
        if (!NamesSameFile(openAs, out)) return StreamCopy(driver, source, in, out, details);
        rc = HoldPages(source, in, held);
        if (rc != 0) return rc;
    }
    return WriteGifPages(driver, out, held, &details);
}

// Said on standard error where the copy leaves images behind: those past
// what the driver indexes.
void NoteWhatIsNotCarried(size_t pageCount, const StreamReport &stream) {
    const int32_t notCopied = stream.images - static_cast<int32_t>(pageCount);
    if (notCopied <= 0) return;
    std::fprintf(stderr,
                 "kavgif: copy: note: the source holds %d whole images and the driver indexes the first %zu, so "
                 "%d %s not copied\n",
                 stream.images, pageCount, notCopied, notCopied == 1 ? "image is" : "images are");
}

}  // namespace

int CopyDocument(const LoadedDriver &driver, const char *in, const char *out, FILE *report, const char *openAs) {
    size_t pageCount = 0;
    StreamReport stream;
    const int rc = MakeCopy(driver, in, openAs ? openAs : in, out, pageCount, stream);
    if (rc != 0) return rc;
    NoteWhatIsNotCarried(pageCount, stream);
    if (report) {
        std::fprintf(report, "%s: %zu page(s) copied to %s\n", ShownName(in).c_str(), pageCount,
                     ShownName(out).c_str());
    }
    // The whole images of a source that breaks are copied, and the copy is
    // a whole file, but the source was not what it should be.
    return stream.Broken() ? NoteStream(stream, static_cast<int>(pageCount), in) : 0;
}

int CommandCopy(const LoadedDriver &driver, const Arguments &args) {
    const char *out = args.operands[1];
    return CopyDocument(driver, args.operands[0], out, ReportStream(out));
}
