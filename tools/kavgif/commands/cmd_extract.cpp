// kavgif extract FILE PAGE OUT: the page's LZW bytes as the driver hands
// them to a host, without the sub-block framing, written to OUT.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "host/errortext.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "os/showntext.h"

// Checks the page number before the file is opened, so a bad number costs no driver call and gives
// exit code 2; later failures of the open, the read or the write are reported first. The page is
// read whole into memory before OUT is written, so a failed read leaves OUT alone.
int CommandExtract(const LoadedDriver &driver, const Arguments &args) {
    const char *file = args.operands[0];
    const char *out = args.operands[2];
    const int32_t pageNumber = ParsePageNumber(args.operands[1]);
    // Pages count from 1, which leaves 0 free to mean that the text is no page number.
    if (pageNumber == 0) {
        std::fprintf(stderr, "kavgif: %s is not a page number (1, 2, ...)\n", ShownName(args.operands[1]).c_str());
        return 2;
    }
    HostDocument doc(driver);
    int rc = doc.OpenForReading(file);
    if (rc != 0) return ReportOpenFailure(file, "cannot open", rc, doc.FileNote());
    // The upper bound is known only once the document is open: with 3 pages, 3 passes and 4 is
    // refused.
    if (pageNumber > doc.PageCount()) {
        std::fprintf(stderr, "kavgif: %s: has %d page(s), no page %d\n", ShownName(file).c_str(), doc.PageCount(),
                     pageNumber);
        NoteStream(doc, file);
        return 1;
    }
    // Declared after doc, so it is destroyed before the document on every return below.
    HostPage page(doc, pageNumber, 0);
    if (page.Opened() != 0) return ReportFailure(file, "cannot open the page", page.Opened(), page.FileNote());
    std::vector<uint8_t> data;
    rc = page.ReadAll(data);
    if (rc != 0) return ReportFailure(file, "cannot read the page", rc, page.FileNote());
    std::string reason;
    if (!WriteWholeFile(out, data, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", ShownName(out).c_str(), reason.c_str());
        return 1;
    }
    std::fprintf(ReportStream(out), "%s: page %d: %zu bytes of LZW data written to %s\n", ShownName(file).c_str(),
                 pageNumber, data.size(), ShownName(out).c_str());
    // The bytes are already written here, so what is noted of the source changes only the exit
    // code.
    return NoteStream(doc, file);
}
