// kavgif import -o OUT.gif IN [IN ...]: each image (PNG, Netpbm, or whatever
// else stb_image reads but Radiance HDR) and each frame of a GIF becomes a
// frame of the new GIF file OUT, written through the driver with the tags
// a host sets. Colours go through the reducer in two passes over the
// inputs (every frame surveyed, then every frame mapped), the inputs read
// again for the second, so only a few frames' pixels are held at a time.
// A palette PNG keeps its palette and indexes as they are.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/tags.h"
#include "commands/commands.h"
#include "commands/helptext.h"
#include "commands/importframes.h"
#include "commands/importoptions.h"
#include "commands/reduceoptions.h"
#include "files/hostfiles.h"
#include "host/gifpages.h"
#include "lzw/lzw.h"
#include "os/showntext.h"
#include "pictures/colourreduce.h"
#include "pictures/frameopt.h"
#include "pictures/pictures.h"
#include "pictures/pixelbudget.h"

namespace {

// The frame's name as it is said: the input, and for a GIF the page.
std::string FrameName(const ImportFrame &frame) {
    std::string name = ShownName(frame.in);
    if (frame.page > 0) name += " page " + std::to_string(frame.page);
    return name;
}

int FrameFailed(const ImportFrame &frame, const std::string &reason) {
    std::fprintf(stderr, "kavgif: %s: %s\n", FrameName(frame).c_str(), reason.c_str());
    return 1;
}

// A palette PNG as a reduced frame: its palette and indexes as they are,
// its fully transparent entry the transparent index. False with the reason.
bool IndexedToFrame(const IndexedImage &image, ReducedFrame &frame, std::string &reason) {
    uint8_t alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    std::copy(image.alpha.begin(), image.alpha.end(), alpha);
    size_t translucent = 0;
    bool used[256] = {};
    for (const uint8_t index : image.indexes) {
        translucent += alpha[index] != 0 && alpha[index] != 255;
        used[index] = true;
    }
    if (translucent > 0) {
        reason = std::to_string(translucent) +
                 " pixel(s) are not fully opaque; a palette PNG's pixels are taken opaque, or fully "
                 "transparent by one entry, its transparent index";
        return false;
    }
    // The fully transparent entry the pixels use is the transparent index;
    // where they use none, the first such entry of the palette.
    std::vector<int32_t> clear, clearUsed;
    for (size_t k = 0; k < image.alpha.size(); ++k) {
        if (alpha[k] != 0) continue;
        clear.push_back(static_cast<int32_t>(k));
        if (used[k]) clearUsed.push_back(static_cast<int32_t>(k));
    }
    if (clearUsed.size() > 1) {
        reason = "its pixels use " + std::to_string(clearUsed.size()) +
                 " fully transparent palette entries; a GIF page has one transparent index";
        return false;
    }
    frame.transparent = !clearUsed.empty() ? clearUsed.front() : !clear.empty() ? clear.front() : -1;
    frame.colours.resize(image.palette.size() / 3);
    for (size_t k = 0; k < frame.colours.size(); ++k) {
        const uint8_t *p = &image.palette[3 * k];
        frame.colours[k] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    frame.indexes = image.indexes;
    return true;
}

// The frame's colours as a page takes them: a palette PNG's own, any other
// picture's through the reducer. False with the reason.
bool ReduceFrame(const ImportFrame &frame, ColourReducer &reducer, ReducedFrame &reduced, std::string &reason) {
    if (frame.isIndexed) return IndexedToFrame(frame.indexed, reduced, reason);
    return reducer.Map(frame.colours, reduced, reason);
}

uint32_t FrameWidth(const ImportFrame &frame) { return frame.isIndexed ? frame.indexed.width : frame.colours.width; }
uint32_t FrameHeight(const ImportFrame &frame) {
    return frame.isIndexed ? frame.indexed.height : frame.colours.height;
}

// The page of a written frame; `first` the first, whose table is the
// global one.
PageData PageOf(const WrittenFrame &frame, const WrittenFrame &first) {
    PageData page;
    page.bits = frame.bits;
    page.width = static_cast<int32_t>(frame.width);
    page.height = static_cast<int32_t>(frame.height);
    page.left = frame.left;
    page.top = frame.top;
    page.photometric = PhotometricPalette;
    page.colorMap = ColorMapOf(frame.colours, size_t{1} << frame.bits);
    if (frame.global) {
        page.localTable = 0;
        page.colorMap = ColorMapOf(first.colours, size_t{1} << first.bits);
    }
    if (frame.transparent >= 0) page.transparentIndex = frame.transparent;
    page.data = frame.lzw;
    return page;
}

// What pass one finds out of the frames.
struct Survey {
    size_t frames = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool sameSize = true;
    std::vector<std::optional<int32_t>> ownDelays;  // a GIF page's, a frame each
};

}  // namespace

int CommandImport(const LoadedDriver &driver, const Arguments &args) {
    ImportOptions options;
    if (ParseImportOptions(args, options) != 0) return 2;
    const char *out = options.out;
    if (!out) {
        std::fprintf(stderr, "kavgif: import: -o OUT is missing: name the GIF file to write with -o OUT\n");
        PrintCommandUsage(stderr, *FindCommand("import"));
        return 2;
    }
    const std::vector<const char *> inputs(args.operands.begin(), args.operands.end());
    for (const char *in : inputs) {
        if (NamesSameFile(out, in)) {
            std::fprintf(stderr, "kavgif: import: the output %s is the input %s: give -o another file\n",
                         ShownName(out).c_str(), ShownName(in).c_str());
            return 2;
        }
    }
    ReduceOptions reduce;
    if (!ParseReduceOptions(args, reduce)) return 2;
    PixelBudget budget;
    if (!budget.Load("import")) return 2;
    // Pass one: every frame surveyed, its size and delay noted. Every input
    // is read before OUT is made, so a bad one costs no writing.
    ColourReducer reducer(reduce);
    Survey survey;
    int rc = ForEachImportFrame(driver, inputs, budget, [&](ImportFrame &frame) {
        if (survey.frames == 0) {
            survey.width = FrameWidth(frame);
            survey.height = FrameHeight(frame);
        }
        survey.sameSize &= FrameWidth(frame) == survey.width && FrameHeight(frame) == survey.height;
        if (FrameWidth(frame) > LzwMaxWidth || FrameHeight(frame) > LzwMaxWidth) {
            return FrameFailed(frame, std::to_string(FrameWidth(frame)) + " x " + std::to_string(FrameHeight(frame)) +
                                          " pixels is larger than a GIF page holds (65535 x 65535)");
        }
        ++survey.frames;
        survey.ownDelays.push_back(frame.delay);
        if (!frame.isIndexed) reducer.Survey(frame.colours);
        return 0;
    });
    if (rc != 0) return 1;
    if (options.delays.size() > survey.frames) {
        std::fprintf(stderr, "kavgif: import: %zu delays given for %zu frame(s)\n", options.delays.size(),
                     survey.frames);
        return 2;
    }
    reducer.Plan();
    // Pass two: every frame mapped to its colours and made small. Frames of
    // different sizes have no one screen to be drawn on: each is written
    // whole at the top left.
    const int level = survey.sameSize ? options.optimize : 0;
    std::vector<PageData> pages;
    std::vector<WrittenFrame> written;
    {
        FrameOptimizer optimizer(survey.width, survey.height, level);
        rc = ForEachImportFrame(driver, inputs, budget, [&](ImportFrame &frame) {
            ReducedFrame reduced;
            std::string reason;
            if (!ReduceFrame(frame, reducer, reduced, reason)) return FrameFailed(frame, reason);
            if (survey.sameSize) return optimizer.Add(reduced, reason) ? 0 : FrameFailed(frame, reason);
            // One frame's optimizer writes it whole, over nothing.
            FrameOptimizer whole(FrameWidth(frame), FrameHeight(frame), 0);
            std::vector<WrittenFrame> one;
            if (!whole.Add(reduced, reason) || !whole.Finish(one, reason)) return FrameFailed(frame, reason);
            written.push_back(std::move(one.front()));
            return 0;
        });
        if (rc != 0) return 1;
        std::string reason;
        if (survey.sameSize && !optimizer.Finish(written, reason)) {
            std::fprintf(stderr, "kavgif: import: %s\n", reason.c_str());
            return 1;
        }
    }
    // Where a frame is disposed of, every frame says how it is: a viewer
    // may carry one frame's disposal on to a later one that says none.
    const bool disposing = std::any_of(written.begin(), written.end(),
                                       [](const WrittenFrame &frame) { return frame.disposal != 1; });
    for (size_t k = 0; k < written.size(); ++k) {
        pages.push_back(PageOf(written[k], written.front()));
        std::vector<uint8_t>().swap(written[k].lzw);
        const std::optional<int32_t> delay = options.delays.empty() ? survey.ownDelays[k] : GivenDelay(options, k);
        if (delay || disposing) {
            pages.back().delay = delay.value_or(0);
            pages.back().disposal = disposing ? written[k].disposal : 0;
            pages.back().userInput = 0;
        }
    }
    DocumentData details;
    details.loopCount = options.loop;
    // The screen is the frames' size, though the first frame may be written
    // as the part of it that shows.
    if (survey.sameSize) {
        details.screenWidth = static_cast<int32_t>(survey.width);
        details.screenHeight = static_cast<int32_t>(survey.height);
    }
    if (WriteGifPages(driver, out, pages, &details) != 0) return 1;
    std::fprintf(ReportStream(out), "%s: %zu page(s) written from %zu image(s)\n", ShownName(out).c_str(), pages.size(),
                 inputs.size());
    return 0;
}
