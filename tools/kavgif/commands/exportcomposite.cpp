// export --composite: the logical screen as shown after each frame, an
// RGBA PNG.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "commands/exportpages.h"
#include "files/hostfiles.h"
#include "files/partfile.h"
#include "host/errortext.h"
#include "host/gifpages.h"
#include "os/showntext.h"
#include "pictures/composite.h"

namespace exporting {

std::vector<uint8_t> CompositePalette(const std::vector<uint16_t> &colorMap) {
    if (!colorMap.empty()) return IndexColours(ColorMapColours(colorMap), 8, PhotometricPalette);
    std::vector<uint8_t> rgb(3 * 256);
    for (size_t k = 0; k < 256; ++k) std::memset(&rgb[3 * k], static_cast<int>(k), 3);
    return rgb;
}

namespace {

// The screen as an 8-bit RGBA PNG to OUT. True, or false with the reason.
bool WriteScreen(const ScreenCompositor &screen, OutputFile &file, int level, std::string &reason) {
    OutputSink sink(file);
    PngWriter writer(sink, level);
    PngFormat format;
    format.width = screen.Width();
    format.height = screen.Height();
    format.colour = PngColour::Rgba;
    if (!writer.Begin(format, reason)) return false;
    const size_t row = static_cast<size_t>(screen.Width()) * 4;
    for (uint32_t y = 0; y < screen.Height(); ++y) {
        if (!writer.Row(screen.Rgba().data() + y * row, reason)) return false;
    }
    return writer.Finish(reason) && file.Commit(reason);
}

}  // namespace

// Frames 1 to `last` drawn on the logical screen one after the other; the
// screen after frame `last` (or, for all, after each frame) to its PNG. 0,
// or 1 after the reason was printed; a damaged frame is drawn as far as it
// decodes, and is 1.
// `header` is the file's, as the document's open read it.
// `folder` is the held DIR of all, else null.
int ExportComposite(const HostDocument &doc, const char *in, const GifHeader &header, int32_t last,
                    const HeldFolder *folder, const char *out, const ExportOptions &options) {
    const bool all = folder != nullptr;
    const GifScreenDescriptor &screen = header.screen;
    if (screen.width == 0 || screen.height == 0) {
        std::fprintf(stderr, "kavgif: %s: its logical screen is %d x %d pixels: nothing to draw on\n",
                     ShownName(in).c_str(), screen.width, screen.height);
        return 1;
    }
    int result = 0;
    try {
        ScreenCompositor compositor(screen.width, screen.height, screen.Table().present ? screen.background : 0);
        for (int32_t k = 1; k <= last; ++k) {
            if (all && !FolderStays(*folder, out, k, nullptr)) return 1;
            HostPage page(doc, k, 0);
            PagePicture info;
            PageData tags;
            if (ReadPagePicture(page, in, k, options, info, [] {}, tags) != 0) {
                result = 1;  // nothing to draw: the screen stays as it was
                continue;
            }
            std::vector<uint8_t> data;
            const int rc = page.ReadAll(data);
            if (rc != 0) return ReportFailure(in, "cannot read a page", rc, page.FileNote());
            LzwPicture picture(LzwCodeSizeForBits(info.bits), info.form.png.width, info.form.png.height,
                               info.interlaced);
            picture.Feed(data.data(), data.size());
            const LzwStatus status = picture.Finish();
            std::vector<uint8_t>().swap(data);
            const std::vector<uint8_t> palette = CompositePalette(tags.colorMap);
            CompositeFrame frame;
            frame.left = tags.left;
            frame.top = tags.top;
            frame.width = info.form.png.width;
            frame.height = info.form.png.height;
            frame.indexes = picture.Pixels().data();
            frame.palette = palette.data();
            frame.transparent = tags.transparentIndex;
            frame.disposal = tags.disposal.value_or(0);
            compositor.Draw(frame);
            if (!all && k != last) {
                if (status != LzwStatus::Ok) {
                    std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s; %llu of %llu pixels decoded and drawn\n",
                                 ShownName(in).c_str(), k, LzwStatusText(status),
                                 static_cast<unsigned long long>(picture.PixelsDecoded()),
                                 static_cast<unsigned long long>(uint64_t{frame.width} * frame.height));
                    result = 1;
                }
                continue;
            }
            const std::string name = all ? PageFileName(*folder, k) : std::string(out);
            std::unique_ptr<OutputFile> file = all ? std::make_unique<OutputFile>(*folder, PageLeaf(k), name)
                                                   : std::make_unique<OutputFile>(name.c_str());
            std::string reason;
            if (!WriteScreen(compositor, *file, options.level, reason)) return WriteFailed(name, reason);
            if (status == LzwStatus::Ok) {
                // A page drawn whole is named with the size of what was written.
                info.form.png.width = compositor.Width();
                info.form.png.height = compositor.Height();
            }
            result |= ReportWritten(in, WrittenOf(info, status, picture.PixelsDecoded()), name);
        }
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kavgif: %s: not enough memory for its %d x %d screen\n", ShownName(in).c_str(),
                     screen.width, screen.height);
        return 1;
    }
    if (all && !FolderStays(*folder, out, last + 1, nullptr)) result |= 1;
    return result;
}

}  // namespace exporting
