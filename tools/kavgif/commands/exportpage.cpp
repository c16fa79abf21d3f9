// The pages of export one by one: each piece of a page's bytes decoded
// and written as it is read; what is said of each page.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "commands/exportpages.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "os/showntext.h"

namespace exporting {

namespace {

// How many indexes the page's pixels name: the highest one plus one, found
// by decoding the page once; the page is then put back on its first bytes.
// 0 when its data cannot be read (the export then finds the failure).
size_t IndexReach(const HostPage &page, int32_t bits, int32_t width, int32_t height) {
    size_t reach = 0;
    const LzwRowSink track = [](void *context, uint32_t, const uint8_t *pixels, uint32_t count) {
        size_t &r = *static_cast<size_t *>(context);
        for (uint32_t x = 0; x < count; ++x) r = std::max(r, size_t{pixels[x]} + 1);
    };
    LzwDecoder decoder(LzwCodeSizeForBits(bits), static_cast<uint32_t>(width), static_cast<uint32_t>(height), track,
                       &reach);
    std::vector<uint8_t> piece(ReadPiece);
    for (;;) {
        size_t got = 0;
        if (page.ReadSome(piece.data(), ReadPiece, got) != 0) {
            reach = 0;
            break;
        }
        if (got == 0 || decoder.Ended()) break;
        decoder.Feed(piece.data(), got);
    }
    decoder.Finish();
    page.Reset();
    return reach;
}

}  // namespace

int ReadPagePicture(HostPage &page, const char *in, int32_t pageNumber, const ExportOptions &options,
                    PagePicture &info, const std::function<void()> &report, PageData &tags) {
    if (page.Opened() != 0) return report(), ReportFailure(in, "cannot open a page", page.Opened(), page.FileNote());
    const int rc = ReadPageTags(page.Tags(), tags);
    if (rc != 0) return report(), ReportFailure(in, "cannot read a page", rc, page.FileNote());
    if (tags.bits < 1 || tags.bits > 8 || tags.width < 1 || tags.height < 1 || tags.width > 65535 ||
        tags.height > 65535) {
        report();
        std::fprintf(stderr, "kavgif: %s: page %d: %d x %d pixels of %d bits per sample: no picture to export\n",
                     ShownName(in).c_str(), pageNumber, tags.width, tags.height, tags.bits);
        return 1;
    }
    info.number = pageNumber;
    info.bits = tags.bits;
    info.interlaced = tags.compression == CompressionLzwInterlaced;
    // A palette smaller than the indexes the code size can name is padded
    // only as far as the pixels reach past it: they are counted first.
    const std::vector<uint32_t> colours = ColorMapColours(tags.colorMap);
    const bool count = !options.rgb && !options.composite && !colours.empty() && colours.size() < (size_t{1} << tags.bits);
    info.form = FormOf(colours, tags.bits, tags.photometric, options.rgb, tags.transparentIndex,
                       count ? IndexReach(page, tags.bits, tags.width, tags.height) : 0);
    info.form.png.width = static_cast<uint32_t>(tags.width);
    info.form.png.height = static_cast<uint32_t>(tags.height);
    return 0;
}

int ReadPagePicture(HostPage &page, const char *in, int32_t pageNumber, const ExportOptions &options,
                    PagePicture &info, const std::function<void()> &report) {
    PageData tags;
    return ReadPagePicture(page, in, pageNumber, options, info, report, tags);
}

std::string PageLeaf(int32_t pageNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", pageNumber);
    return name;
}

// A page file's name as it is said: DIR/page-NNN.png.
std::string PageFileName(const HeldFolder &folder, int32_t pageNumber) {
    return NarrowPathName(folder.Path() / PageLeaf(pageNumber));
}

int WriteFailed(const std::string &out, const std::string &reason) {
    std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", ShownName(out).c_str(), reason.c_str());
    return 1;
}

Written WrittenOf(const PagePicture &info, LzwStatus status, uint64_t decoded) {
    return Written{info.number, info.form.png.width, info.form.png.height, status, decoded};
}

namespace {
bool sayWritten = true;
}  // namespace

void SayPagesWritten(bool say) { sayWritten = say; }

// What is said of a page whose PNG is in place: 0, or 1 for a damaged one.
int ReportWritten(const char *in, const Written &page, const std::string &out) {
    if (page.status != LzwStatus::Ok) {
        std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s; %llu of %llu pixels decoded, written to %s\n",
                     ShownName(in).c_str(), page.number, LzwStatusText(page.status),
                     static_cast<unsigned long long>(page.decoded),
                     static_cast<unsigned long long>(static_cast<uint64_t>(page.width) * page.height),
                     ShownName(out).c_str());
        return 1;
    }
    if (!sayWritten) return 0;
    std::fprintf(ReportStream(out.c_str()), "%s: page %d: %u x %u written to %s\n", ShownName(in).c_str(), page.number,
                 page.width, page.height, ShownName(out).c_str());
    return 0;
}

// Runs before any message of a page of `export all`: the pages before it
// are put in place and reported first. Nothing for a single page.
void Speak(OutputBatch *batch) {
    if (batch) batch->Flush();
}

// The page's file, made; null after the reason was printed. In a batch the
// note on a replace waits until the pages before it are reported.
// A page of `export all` is made in the held folder, by its leaf name.
std::unique_ptr<OutputFile> MakePageFile(const std::string &out, const HeldFolder *folder, const std::string &leaf,
                                         OutputBatch *batch) {
    auto file = folder ? std::make_unique<OutputFile>(*folder, leaf, out) : std::make_unique<OutputFile>(out.c_str());
    if (batch) file->HoldNote();
    std::string reason;
    bool made = file->Create(reason);
    // Out of descriptors with files waiting: those go in place, and let
    // theirs go, before this one is tried again.
    if (!made && batch && !batch->Empty() && file->FailureCode() == KavErrNoResources) {
        batch->Flush();
        made = file->Create(reason);
    }
    if (!made) {
        Speak(batch);
        WriteFailed(out, reason);
        return nullptr;
    }
    if (batch && !file->Note().empty()) {
        batch->Flush();
        file->PrintNote();
    }
    return file;
}

// The page's complete file into place, and what is said of it: at once
// for a single page, with the batch's others in a batch. 0, or 1 after a
// failure or a damaged page was said (a batch's pages: in its Result).
int PlacePageFile(std::unique_ptr<OutputFile> file, const char *in, const Written &page, const std::string &out,
                  OutputBatch *batch) {
    const auto report = [in, page, out](bool placed, const std::string &reason) {
        return placed ? ReportWritten(in, page, out) : WriteFailed(out, reason);
    };
    if (batch) {
        batch->Add(std::move(file), report);
        return 0;
    }
    std::string reason;
    const bool placed = file->Commit(reason);
    return report(placed, reason);
}

// One page to OUT, each piece of its bytes decoded and written as it is
// read; with a batch (`export all`), put in place with the batch's others.
// 0, or 1 after the reason was printed; a page whose data does not decode
// to its end is written as far as it decoded, and is 1.
int ExportPage(const HostDocument &doc, const char *in, int32_t pageNumber, const std::string &out,
               const ExportOptions &options, const HeldFolder *folder, OutputBatch *batch) {
    HostPage page(doc, pageNumber, 0);
    PagePicture info;
    if (ReadPagePicture(page, in, pageNumber, options, info, [batch] { Speak(batch); }) != 0) return 1;
    std::unique_ptr<OutputFile> file = MakePageFile(out, folder, PageLeaf(pageNumber), batch);
    if (!file) return 1;
    OutputSink sink(*file);
    PageEncoder encoder(info, sink, options.level, options.deflaters);
    std::string reason;
    if (!encoder.Begin(reason)) return Speak(batch), WriteFailed(out, reason);
    std::vector<uint8_t> piece(ReadPiece);
    // Read to the page's end, though decoding may end before it: the
    // driver's failures come to light either way.
    for (;;) {
        size_t got = 0;
        const int rc = page.ReadSome(piece.data(), ReadPiece, got);
        if (rc != 0) return Speak(batch), ReportFailure(in, "cannot read a page", rc, page.FileNote());
        if (got == 0) break;
        if (!encoder.Feed(piece.data(), got, reason)) return Speak(batch), WriteFailed(out, reason);
    }
    if (!encoder.Finish(reason)) return Speak(batch), WriteFailed(out, reason);
    return PlacePageFile(std::move(file), in, WrittenOf(info, encoder.Status(), encoder.PixelsDecoded()), out, batch);
}

// Whether DIR of `export all` still names the folder its pages go to.
// When it does not (someone moved it, or put a link or another folder in
// its place), the pages before `next` are put in place and reported, then
// that is said: the pages written are in the folder DIR named, and no more
// are made.
bool FolderStays(const HeldFolder &folder, const char *out, int32_t next, OutputBatch *batch) {
    if (folder.StillNamed()) return true;
    Speak(batch);
    std::fprintf(stderr,
                 "kavgif: %s: no longer names the directory the pages go to (it was moved, or replaced by a link "
                 "or another directory, while they were written): the pages before page %d are in the directory "
                 "it named, and no more are written\n",
                 out, next);
    return false;
}

}  // namespace exporting
