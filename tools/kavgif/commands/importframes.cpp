#include "commands/importframes.h"

#include <cstdio>
#include <new>
#include <string>

#include "abi/gifformat.h"
#include "commands/exportpages.h"
#include "abi/tags.h"
#include "files/hostfiles.h"
#include "files/streamnames.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "io/headtable.h"
#include "lzw/lzw.h"
#include "os/showntext.h"
#include "os/workerpool.h"
#include "pictures/composite.h"

namespace {

// Whether the image's size, as its header states it, is within the budget;
// true where no size is found, as decoding then says why it cannot read it.
bool WithinBudget(const std::vector<uint8_t> &file, const PixelBudget &budget, std::string &refusal) {
    uint32_t width = 0, height = 0;
    return !ImageHeaderSize(file, width, height) || budget.Allows({{width, height}}, refusal);
}

int CannotRead(const char *in, const std::string &reason) {
    std::fprintf(stderr, "kavgif: %s: cannot read the image: %s\n", ShownName(in).c_str(), reason.c_str());
    return 1;
}

// Every page of the GIF file IN drawn on its screen, the screen after each
// page a frame. 0, or 1 after the reason was printed: a page that is
// damaged or does not decode whole is no frame to make pages of.
int ReadGifFrames(const LoadedDriver &driver, const char *in, const PixelBudget &budget,
                  const std::function<int(ImportFrame &)> &each) {
    HostDocument doc(driver);
    doc.KeepFileHead();
    const int rc = doc.OpenForReading(in);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc, doc.FileNote());
    GifHeader header;
    const FileHead &head = doc.KeptFileHead();
    if (!GifHeader::Parse(head.bytes, head.length, header)) {
        std::fprintf(stderr, "kavgif: %s: its logical screen was not read\n", ShownName(in).c_str());
        return 1;
    }
    if (NoteStream(doc, in) != 0) {
        std::fprintf(stderr, "kavgif: %s: a GIF that breaks is not imported: repair it first\n", ShownName(in).c_str());
        return 1;
    }
    const GifScreenDescriptor &screen = header.screen;
    if (screen.width == 0 || screen.height == 0) {
        std::fprintf(stderr, "kavgif: %s: its logical screen is %d x %d pixels: no frames to draw\n",
                     ShownName(in).c_str(), screen.width, screen.height);
        return 1;
    }
    std::string reason;
    const PixelArea area{static_cast<uint64_t>(screen.width), static_cast<uint64_t>(screen.height)};
    // The screen is held, and each page beside it while it is drawn.
    if (!budget.Allows({area}, reason)) return CannotRead(in, reason);
    const int32_t pages = doc.PageCount();
    try {
        ScreenCompositor compositor(screen.width, screen.height, screen.Table().present ? screen.background : 0);
        for (int32_t k = 1; k <= pages; ++k) {
            HostPage page(doc, k, 0);
            if (page.Opened() != 0) return ReportFailure(in, "cannot open a page", page.Opened(), page.FileNote());
            PageData tags;
            int read = ReadPageTags(page.Tags(), tags);
            if (read == 0 && (tags.bits < 1 || tags.bits > 8 || tags.width < 1 || tags.height < 1)) {
                std::fprintf(stderr, "kavgif: %s: page %d: %d x %d pixels of %d bits per sample: no picture\n",
                             ShownName(in).c_str(), k, tags.width, tags.height, tags.bits);
                return 1;
            }
            if (!budget.Allows({area, {static_cast<uint64_t>(tags.width), static_cast<uint64_t>(tags.height)}},
                               reason)) {
                return CannotRead(in, reason);
            }
            std::vector<uint8_t> data;
            if (read == 0) read = page.ReadAll(data);
            if (read != 0) return ReportFailure(in, "cannot read a page", read, page.FileNote());
            const bool interlaced = tags.compression == CompressionLzwInterlaced;
            const auto width = static_cast<uint32_t>(tags.width), height = static_cast<uint32_t>(tags.height);
            LzwPicture picture(LzwCodeSizeForBits(tags.bits), width, height, interlaced);
            picture.Feed(data.data(), data.size());
            const LzwStatus status = picture.Finish();
            std::vector<uint8_t>().swap(data);
            if (status != LzwStatus::Ok) {
                std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s (`kavgif export` shows what decodes)\n",
                             ShownName(in).c_str(), k, LzwStatusText(status));
                return 1;
            }
            const std::vector<uint8_t> palette = exporting::CompositePalette(tags.colorMap);
            CompositeFrame frame;
            frame.left = tags.left;
            frame.top = tags.top;
            frame.width = width;
            frame.height = height;
            frame.indexes = picture.Pixels().data();
            frame.palette = palette.data();
            frame.transparent = tags.transparentIndex;
            frame.disposal = tags.disposal.value_or(0);
            compositor.Draw(frame);
            ImportFrame shown;
            shown.in = in;
            shown.page = k;
            shown.colours.width = compositor.Width();
            shown.colours.height = compositor.Height();
            shown.colours.rgba = compositor.Rgba();
            shown.delay = tags.delay;
            if (each(shown) != 0) return 1;
        }
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kavgif: %s: not enough memory for its %d x %d screen\n", ShownName(in).c_str(),
                     screen.width, screen.height);
        return 1;
    }
    return 0;
}

// A picture input read and decoded, or found to be a GIF (which the driver
// reads, on the calling thread); the reason where it is neither.
struct ReadInput {
    bool done = false;
    bool gif = false;
    std::string reason;
    ImportFrame frame;
};

void ReadPictureInput(const char *in, const PixelBudget &budget, ReadInput &read) {
    try {
        std::vector<uint8_t> file;
        if (!ReadWholeFile(in, file, read.reason)) return;
        if (file.size() >= GifHeaderSize && GifHasSignature(file.data())) {
            read.gif = read.done = true;
            return;
        }
        Picture picture;
        if (!WithinBudget(file, budget, read.reason) || !ReadPicture(file, picture, read.reason)) return;
        std::vector<uint8_t>().swap(file);
        read.frame.in = in;
        read.frame.isIndexed = picture.isIndexed;
        read.frame.indexed = std::move(picture.indexed);
        read.frame.colours = std::move(picture.colours);
        read.done = true;
    } catch (const std::bad_alloc &) {
        read.reason = "not enough memory to hold it";
    }
}

}  // namespace

int ForEachImportFrame(const LoadedDriver &driver, const std::vector<const char *> &inputs,
                       const PixelBudget &budget, const std::function<int(ImportFrame &)> &each) {
    // The next picture is decoded on a thread of its own while the frames
    // before it are worked on; the frames still come in order, and a
    // reason is said when its input is reached. Standard input is read on
    // the calling thread, as its bytes are kept for every pass.
    std::vector<ReadInput> reads(inputs.size());
    WorkerPool reader(1);
    size_t ticket = 0;
    bool ahead = false;
    const auto readAhead = [&](size_t k) {
        ahead = k < inputs.size() && !IsStandardStream(inputs[k]);
        if (ahead) ticket = reader.Submit([&, k] { ReadPictureInput(inputs[k], budget, reads[k]); });
    };
    readAhead(0);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const char *in = inputs[k];
        if (ahead) reader.Wait(ticket);
        else ReadPictureInput(in, budget, reads[k]);
        readAhead(k + 1);
        ReadInput read = std::move(reads[k]);
        if (!read.done) return CannotRead(in, read.reason);
        if (read.gif) {
            if (ReadGifFrames(driver, in, budget, each) != 0) return 1;
            continue;
        }
        if (each(read.frame) != 0) return 1;
    }
    return 0;
}
