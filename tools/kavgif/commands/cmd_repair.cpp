// kavgif repair IN OUT: the whole images of a GIF file that breaks (cut
// short, its trailer missing, a block that does not parse), byte for byte
// as they stand in IN, as the GIF file OUT, then a trailer. The blocks are
// walked by repairscan.h, which picks up again after a broken one where the
// driver opens what follows; the driver opens what is written before it
// goes out.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "abi/gifformat.h"
#include "commands/commands.h"
#include "commands/repairscan.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "io/memorytable.h"
#include "output/outputfile.h"
#include "os/showntext.h"
#include "pictures/pixelbudget.h"

namespace {

// The pages the driver indexes of `stream`, at least one; none when it does
// not open, or with `whole` when it breaks.
std::optional<int> OpensWithImages(const LoadedDriver &driver, const std::vector<uint8_t> &stream, bool whole) {
    int pages = 0;
    {
        HostDocument doc(driver);
        doc.ServeBytes(stream);
        if (doc.OpenForReading(ProbeStreamName) == 0 && !(whole && doc.Stream().Broken())) pages = doc.PageCount();
    }
    return pages > 0 ? std::optional<int>(pages) : std::nullopt;
}

// "byte 12", "bytes 12, 40 and 77".
std::string Offsets(const std::vector<size_t> &offsets) {
    std::string text = offsets.size() == 1 ? "byte " : "bytes ";
    for (size_t k = 0; k < offsets.size(); ++k) {
        if (k > 0) text += k + 1 == offsets.size() ? " and " : ", ";
        text += std::to_string(offsets[k]);
    }
    return text;
}

std::string Images(int count, const char *what) {
    return std::to_string(count) + " " + what + " image" + (count == 1 ? "" : "s");
}

// What repair did, for the user.
std::string RepairText(const RepairScan &scan) {
    const std::string leftOut =
        scan.droppedImages > 0
            ? "; left out " + Images(scan.droppedImages, "cut") + " (--partial keeps what there is of them)"
            : std::string();
    // A file cut short (or without its trailer): its first bytes and a trailer.
    if (scan.prefix && scan.resumes.empty() && scan.partialImages == 0) {
        const size_t broke = scan.breaks.empty() ? scan.keptEnd : scan.breaks.front();
        return "kept " + Images(scan.wholeImages, "whole") + ", bytes 0 to " + std::to_string(scan.keptEnd - 1) +
               ", and a trailer; the file broke at byte " + std::to_string(broke) + leftOut;
    }
    std::string text = "kept " + Images(scan.wholeImages, "whole");
    if (scan.partialImages > 0) text += " and " + Images(scan.partialImages, "cut") + ", their missing pixels filled";
    text += ", and a trailer" + leftOut;
    if (!scan.breaks.empty()) text += "; the stream broke at " + Offsets(scan.breaks);
    if (!scan.resumes.empty()) text += " and went on at " + Offsets(scan.resumes);
    return text;
}

}  // namespace

int CommandRepair(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *out = args.operands[1];
    // What --partial rebuilds is held whole: no more than the budget allows.
    PixelBudget budget;
    if (!budget.Load("repair")) return 2;
    // The bytes are cut by the tool, which reads local files and standard input.
    if (!IsLocalFileName(in) && !IsStandardStream(in)) {
        std::fprintf(stderr, "kavgif: %s: repair reads a local file or standard input\n", ShownName(in).c_str());
        return 1;
    }
    // The driver finds where the stream breaks, then the tool reads the
    // bytes: a FIFO, which gives its bytes once, would wait for a writer.
    if (NamesPipe(in)) {
        std::fprintf(stderr, "kavgif: %s: a FIFO gives its bytes once, and repair reads IN twice: give it as standard "
                     "input (repair - OUT <IN)\n", ShownName(in).c_str());
        return 1;
    }
    StreamReport stream;
    int opened = 0;
    FileTableNote note;  // the document's, for the reason of a failed open
    {
        HostDocument doc(driver);
        opened = doc.OpenForReading(in);
        if (opened == 0) stream = doc.Stream();
        note = doc.FileNote();
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(in, bytes, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot read: %s\n", ShownName(in).c_str(), reason.c_str());
        return 1;
    }
    const bool partial = args.Has("--partial");
    const RepairScan scan =
        ScanForRepair(bytes, partial, budget.Limit(), [&driver](const std::vector<uint8_t> &candidate) {
            return OpensWithImages(driver, candidate, false).has_value();
        });
    if (scan.Kept() == 0) {
        if (opened != 0) return ReportOpenFailure(in, "cannot open", opened, note, FirstImageCutNote(bytes));
        std::fprintf(stderr, "kavgif: %s: no image of it is whole%s\n", ShownName(in).c_str(),
                     partial ? " or partly there" : " (--partial keeps what there is of a cut one)");
        return 1;
    }
    const bool whole = opened == 0 && !stream.Broken() && scan.Whole();
    const std::vector<uint8_t> &written = whole ? bytes : scan.out;
    // Whatever repair put together must open whole before it is written.
    const std::optional<int> pages = OpensWithImages(driver, written, true);
    if (!pages) {
        std::fprintf(stderr, "kavgif: %s: the repaired file does not open whole; nothing written\n",
                     ShownName(in).c_str());
        return 1;
    }
    FILE *report = ReportStream(out);
    OutputFile file(out);
    if (!file.Write(written, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", ShownName(out).c_str(), reason.c_str());
        return 1;
    }
    // What was written must open with every indexed page, as any copy; what
    // goes to standard output or a pipe is checked before it is sent.
    if (FinishGifDocument(driver, file, out, static_cast<size_t>(*pages)) != 0) return 1;
    if (whole) {
        std::fprintf(report, "%s: whole, nothing to repair: %d page(s) written unchanged to %s\n",
                     ShownName(in).c_str(), *pages, ShownName(out).c_str());
        return 0;
    }
    std::fprintf(report, "%s: %s; written to %s\n", ShownName(in).c_str(), RepairText(scan).c_str(),
                 ShownName(out).c_str());
    return 0;
}
