// kavgif repair IN OUT: the whole images of a GIF file that breaks (cut
// short, its trailer missing, a block that does not parse), byte for byte
// as they stand in IN, as the GIF file OUT: IN's bytes up to the end of its
// last whole image, then a trailer. Where the stream breaks is the driver's
// to find; the tool only cuts the bytes there.
#include <cstdio>
#include <string>
#include <vector>

#include "abi/gifformat.h"
#include "commands/commands.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "os/showntext.h"

int CommandRepair(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *out = args.operands[1];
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
    int pages = 0;
    {
        HostDocument doc(driver);
        const int rc = doc.OpenForReading(in);
        if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, doc.FileNote());
        stream = doc.Stream();
        pages = doc.PageCount();
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(in, bytes, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot read: %s\n", ShownName(in).c_str(), reason.c_str());
        return 1;
    }
    const size_t size = bytes.size();
    if (stream.Broken()) {
        const size_t keep = static_cast<size_t>(stream.wholeImagesEnd);
        if (stream.wholeImagesEnd <= 0 || keep > size) {
            std::fprintf(stderr, "kavgif: %s: the file changed while it was read\n", ShownName(in).c_str());
            return 1;
        }
        bytes.resize(keep);
        bytes.push_back(GifTrailer);
    }
    FILE *report = ReportStream(out);
    OutputFile file(out);
    if (!file.Write(bytes, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", ShownName(out).c_str(), reason.c_str());
        return 1;
    }
    // What was written must open with every indexed page, as any copy; what
    // goes to standard output or a pipe is checked before it is sent.
    if (FinishGifDocument(driver, file, out, static_cast<size_t>(pages)) != 0) return 1;
    if (!stream.Broken()) {
        std::fprintf(report, "%s: whole, nothing to repair: %d page(s) written unchanged to %s\n",
                     ShownName(in).c_str(), pages, ShownName(out).c_str());
        return 0;
    }
    // Where the next block was due may lie past the end of a file cut short.
    const size_t broke = static_cast<size_t>(stream.streamBreak) < size ? static_cast<size_t>(stream.streamBreak) : size;
    std::fprintf(report,
                 "%s: kept %d whole image%s, bytes 0 to %d, and a trailer; the file broke at byte %zu; written to %s\n",
                 ShownName(in).c_str(), stream.images, stream.images == 1 ? "" : "s", stream.wholeImagesEnd - 1, broke,
                 ShownName(out).c_str());
    return 0;
}
