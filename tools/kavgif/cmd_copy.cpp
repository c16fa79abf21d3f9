// kavgif copy IN OUT: every page of IN, its tags and LZW bytes, written
// through the driver as the new file OUT.
#include <cstdio>
#include <vector>

#include "abi/hosttags.h"
#include "commands.h"
#include "gifpages.h"
#include "hostdoc.h"
#include "hostfiles.h"
#include "memorytable.h"

namespace {

constexpr const char *InterlacedNotSupported = "Interlaced GIF's are not supported";

// The whole source is read before the copy is made, so that OUT may even
// name IN. 0, or 1 after the reason was printed.
int ReadSource(const LoadedDriver &driver, const char *in, std::vector<PageContent> &pages) {
    HostDocument doc(driver);
    int rc = doc.Open(in, OpenExistingForReading);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc);
    pages.resize(static_cast<size_t>(doc.PageCount()));
    for (size_t k = 0; k < pages.size(); ++k) {
        HostPage page(doc, static_cast<int32_t>(k + 1), 0);
        if (page.Opened() != 0) return ReportFailure(in, "cannot open a page", page.Opened());
        TagList *tags = page.Tags();
        // The writer never interlaces: such an image would come out scrambled.
        if (TagValueOr(tags, TagCompression, 0) == CompressionLzwInterlaced) {
            std::fprintf(stderr, "kavgif: %s: page %zu: %s\n", in, k + 1, LocalizedText(InterlacedNotSupported).c_str());
            return 1;
        }
        PageContent &p = pages[k];
        p.bits = TagValueOr(tags, TagBitsPerSample, 0);
        p.width = TagValueOr(tags, TagImageWidth, 0);
        p.height = TagValueOr(tags, TagImageLength, 0);
        p.photometric = TagValueOr(tags, TagPhotometric, 0);
        rc = ReadColorMap(tags, p.colorMap);
        if (rc == 0) rc = page.ReadAll(p.data);
        if (rc != 0) return ReportFailure(in, "cannot read a page", rc);
    }
    return 0;
}

// The driver indexes this many images of a file; a source that fills the
// index may hold more.
constexpr size_t DriverPageIndexSize = 256;

// Said once, on standard error: what the copy leaves behind.
void NoteWhatIsNotCarried(size_t pageCount) {
    std::fprintf(stderr,
                 "kavgif: copy: note: the copy does not carry image positions or extension blocks (delays, "
                 "transparency, comments, loop counts)%s\n",
                 pageCount >= DriverPageIndexSize
                     ? "; the source fills the 256 images the driver indexes, so any image after the 256th is "
                       "not copied"
                     : "");
}

}  // namespace

int CopyDocument(const LoadedDriver &driver, const char *in, const char *out, FILE *report) {
    std::vector<PageContent> pages;
    int rc = ReadSource(driver, in, pages);
    bool created = false;
    if (rc == 0) rc = WriteGifPages(driver, out, pages, created);
    if (rc != 0) return rc;
    NoteWhatIsNotCarried(pages.size());
    std::string reason;
    if (IsStandardStream(out) && !WriteWholeFile(out, StandardOutputBytes(), reason)) {
        std::fprintf(stderr, "kavgif: cannot write standard output: %s\n", reason.c_str());
        return 1;
    }
    std::fprintf(report, "%s: %zu page(s) copied to %s\n", in, pages.size(), out);
    return 0;
}

int CommandCopy(const LoadedDriver &driver, const Arguments &args) {
    const char *out = args.operands[1];
    return CopyDocument(driver, args.operands[0], out, ReportStream(out));
}
