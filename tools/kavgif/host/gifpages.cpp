/*
 * Writes carried pages as a new GIF through the driver. WriteGifPages runs the whole sequence:
 * CreateGifDocument makes the output file and opens a document on it, the pages are written one by
 * one, and FinishGifDocument reopens the result and commits it once its page count matches. One
 * OutputFile is shared by the writing and the checking document and must outlive both. A failure
 * at any step prints one message naming `out` and returns 1 before Commit is reached.
 */
#include "host/gifpages.h"

#include <cstdio>
#include <string>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "host/errortext.h"
#include "host/hostdoc.h"
#include "io/memorytable.h"
#include "output/outputfile.h"
#include "os/showntext.h"

namespace {

// What of the page a GIF cannot hold: a size or place past 16 bits, or a
// far edge past the 65535 pixels of the logical screen, which must reach
// every page's; empty for none.
std::string UnwritableReason(size_t number, const PageData &p) {
    const std::string page = "page " + std::to_string(number);
    const struct {
        const char *name;
        int32_t value;
    } fields[] = {{"width", p.width}, {"height", p.height}, {"left", p.left}, {"top", p.top}};
    // The first field out of range is the one named: a width of 70000 on page 3 gives "page 3's
    // width is 70000, where a GIF holds 0 to 65535".
    for (const auto &f : fields) {
        if (f.value < 0 || f.value > 65535) {
            return page + "'s " + f.name + " is " + std::to_string(f.value) + ", where a GIF holds 0 to 65535";
        }
    }
    const struct {
        char axis;
        const char *offset;
        const char *size;
        const char *spans;
        int32_t start, extent;
    } edges[] = {{'x', "left", "width", "wide", p.left, p.width}, {'y', "top", "height", "high", p.top, p.height}};
    for (const auto &e : edges) {
        // Both terms passed the range check above, yet their sum can still be too large: left
        // 65000 + width 1000 reaches 66000 and is refused, while exactly 65535 passes.
        const int64_t reach = int64_t{e.start} + e.extent;
        if (reach <= 65535) continue;
        return page + " reaches " + e.axis + " = " + std::to_string(reach) + " (" + e.offset + " " +
               std::to_string(e.start) + " + " + e.size + " " + std::to_string(e.extent) +
               "); a GIF's logical screen, which must hold every page, is at most 65535 pixels " + e.spans;
    }
    return {};
}

}  // namespace

int ReportPageWriteFailure(const char *out, size_t number, const PageData &p, int code, const FileTableNote &note) {
    // With KavErrNotGif the page's own values are searched for the cause; with other codes the
    // file's note is. An empty reason leaves the code's meaning alone.
    const std::string reason = code == KavErrNotGif ? UnwritableReason(number, p) : ReadChangeReason(out, note);
    std::fprintf(stderr, "kavgif: %s: cannot write a page: error %d: %s\n", ShownName(out).c_str(), code,
                 ErrorMessageWithReason(code, reason).c_str());
    return 1;
}

int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out, const DocumentData *details) {
    std::string reason;
    // Where the tool cannot make the file, the driver is not asked to make
    // it by its name: the code the driver gives that failure goes beside the
    // system's reason.
    if (!file.Create(reason)) {
        const int code = file.FailureCode();
        std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", ShownName(out).c_str(), code,
                     ErrorMessageWithReason(code, reason).c_str());
        return 1;
    }
    // A copy of a file whose blocks were carried carries them on.
    if (details && details->trailingBlocks) doc.CarryBlocks();
    // The tags and CarryBlocks must come before Open, which acts on them. A failed tag skips the
    // open and shares its message below.
    int rc = details ? SetDocumentTags(doc.Tags(), *details) : 0;
    doc.Serve(file);
    if (rc == 0) rc = doc.Open(file.Name().c_str(), OpenNewForWriting);
    if (rc == 0) return 0;
    // The reasons are looked up under file.Name(), the name Open was given, while the user sees
    // `out`.
    std::fprintf(stderr, "kavgif: %s: cannot create: error %d: %s\n", ShownName(out).c_str(), rc,
                 ErrorMessage(rc, file.Name().c_str(), doc.FileNote()).c_str());
    return 1;
}

int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount) {
    {
        // A fresh document, so the count comes from reading the file back and not from the
        // writer's state.
        HostDocument doc(driver);
        doc.Serve(file);
        const int rc = doc.Open(DriverFileName(file.Name().c_str(), true), OpenExistingForReading);
        if (rc != 0) return ReportFailure(out, "the new file does not open", rc, doc.FileNote());
        if (static_cast<size_t>(doc.PageCount()) != pageCount) {
            std::fprintf(stderr, "kavgif: %s: the new file holds %d of %zu pages\n", ShownName(out).c_str(),
                         doc.PageCount(), pageCount);
            return 1;
        }
    }  // closed before it is moved
    std::string reason;
    if (!file.Commit(reason)) {
        std::fprintf(stderr, "kavgif: %s: %s: %s\n", ShownName(out).c_str(),
                     file.Gathered() ? "cannot write" : "cannot put the new file in place", reason.c_str());
        return 1;
    }
    return 0;
}

int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageData> &pages,
                  const DocumentData *details) {
    OutputFile file(out);
    {
        // This scope ends the writing document before FinishGifDocument opens the same file again.
        HostDocument doc(driver);
        if (CreateGifDocument(doc, file, out, details) != 0) return 1;
        for (size_t k = 0; k < pages.size(); ++k) {
            // The driver counts pages from 1, so pages[0] becomes page 1.
            HostPage page(doc, static_cast<int32_t>(k + 1), 1);
            if (page.Opened() != 0) return ReportFailure(out, "cannot open a page for writing", page.Opened(), doc.FileNote());
            int rc = SetPageTags(page.Tags(), pages[k]);
            if (rc == 0) rc = page.Write(pages[k].data);
            // Closed explicitly because the destructor would drop the close's code; after an
            // earlier failure the destructor does close it, and the first code is reported.
            if (rc == 0) rc = page.Close();
            if (rc != 0) return ReportPageWriteFailure(out, k + 1, pages[k], rc, doc.FileNote());
        }
        const int rc = doc.Close();
        if (rc != 0) return ReportFailure(out, "cannot finish the new file", rc, doc.FileNote());
    }
    return FinishGifDocument(driver, file, out, pages.size());
}
