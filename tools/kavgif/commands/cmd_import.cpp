// kavgif import OUT.gif IN [IN ...]: each image (PNG, Netpbm, or whatever
// else stb_image reads but Radiance HDR) becomes one page of the new GIF file
// OUT, written through the driver with the tags a host sets: the image's
// exact colours as the palette, the fewest bits that hold them, the
// image's size. A palette PNG keeps its palette and indexes as they are.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/tags.h"
#include "commands/commands.h"
#include "commands/reduceoptions.h"
#include "host/gifpages.h"
#include "files/hostfiles.h"
#include "output/outputfile.h"
#include "lzw/lzw.h"
#include "io/memorytable.h"
#include "pictures/colourreduce.h"
#include "pictures/pictures.h"
#include "pictures/pixelbudget.h"
#include "os/showntext.h"

namespace {

// The page of `count` indexes and the colours they name: the fewest bits
// that hold the colours, the colours as its map (black past them). 0, or 1
// after the reason was printed.
int IndexesToPage(const char *in, uint32_t width, uint32_t height, const std::vector<uint32_t> &colours,
                  const std::vector<uint8_t> &indexes, PageData &page) {
    if (width > LzwMaxWidth || height > LzwMaxWidth) {
        std::fprintf(stderr, "kavgif: %s: %u x %u pixels is larger than a GIF page holds (65535 x 65535)\n",
                     ShownName(in).c_str(), width, height);
        return 1;
    }
    int bits = 1;
    while ((size_t{1} << bits) < colours.size()) ++bits;
    const size_t entries = size_t{1} << bits;
    page.bits = bits;
    page.width = static_cast<int32_t>(width);
    page.height = static_cast<int32_t>(height);
    page.photometric = PhotometricPalette;
    page.colorMap = ColorMapOf(colours, entries);
    LzwEncoder encoder(LzwCodeSizeForBits(bits), page.data);
    if (!encoder.Put(indexes.data(), indexes.size()) || !encoder.Finish()) {
        std::fprintf(stderr, "kavgif: %s: the LZW encoder refused the image\n", ShownName(in).c_str());
        return 1;
    }
    return 0;
}

int ReportTranslucent(const char *in, size_t translucent) {
    std::fprintf(stderr,
                 "kavgif: %s: %zu pixel(s) are not fully opaque; a page's pixels are opaque, but for those of "
                 "a palette PNG's one fully transparent entry, its transparent index\n",
                 ShownName(in).c_str(), translucent);
    return 1;
}

// An image of colours as a page, its colours made what a page holds by
// `reducer`. 0, or 1 after the reason was printed.
int ImageToPage(const char *in, const RgbaImage &image, ColourReducer &reducer, PageData &page) {
    ReducedFrame frame;
    std::string reason;
    if (!reducer.Map(image, frame, reason)) {
        std::fprintf(stderr, "kavgif: %s: %s\n", ShownName(in).c_str(), reason.c_str());
        return 1;
    }
    if (frame.transparent >= 0) page.transparentIndex = frame.transparent;
    return IndexesToPage(in, image.width, image.height, frame.colours, frame.indexes, page);
}

// A palette PNG as a page: its palette and indexes as they are. 0, or 1
// after the reason was printed.
int IndexedToPage(const char *in, const IndexedImage &image, PageData &page) {
    uint8_t alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    std::copy(image.alpha.begin(), image.alpha.end(), alpha);
    size_t translucent = 0;
    bool used[256] = {};
    for (const uint8_t index : image.indexes) {
        translucent += alpha[index] != 0 && alpha[index] != 255;
        used[index] = true;
    }
    if (translucent > 0) return ReportTranslucent(in, translucent);
    // The fully transparent entry the pixels use is the transparent index;
    // where they use none, the first such entry of the palette.
    std::vector<int32_t> clear, clearUsed;
    for (size_t k = 0; k < image.alpha.size(); ++k) {
        if (alpha[k] != 0) continue;
        clear.push_back(static_cast<int32_t>(k));
        if (used[k]) clearUsed.push_back(static_cast<int32_t>(k));
    }
    if (clearUsed.size() > 1) {
        std::fprintf(stderr,
                     "kavgif: %s: its pixels use %zu fully transparent palette entries; a GIF page has one "
                     "transparent index\n",
                     ShownName(in).c_str(), clearUsed.size());
        return 1;
    }
    if (!clearUsed.empty()) page.transparentIndex = clearUsed.front();
    else if (!clear.empty()) page.transparentIndex = clear.front();
    std::vector<uint32_t> colours(image.palette.size() / 3);
    for (size_t k = 0; k < colours.size(); ++k) {
        const uint8_t *p = &image.palette[3 * k];
        colours[k] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return IndexesToPage(in, image.width, image.height, colours, image.indexes, page);
}

// Whether the image's size, as its header states it, is within the budget;
// true where no size is found, as decoding then says why it cannot read it.
bool WithinBudget(const std::vector<uint8_t> &file, const PixelBudget &budget, std::string &refusal) {
    uint32_t width = 0, height = 0;
    return !ImageHeaderSize(file, width, height) || budget.Allows({{width, height}}, refusal);
}

// The image file IN as a page, decoded once its size is within the budget.
// 0, or 1 after the reason was printed.
int ReadImagePage(const char *in, const PixelBudget &budget, const ReduceOptions &options, PageData &page) {
    std::vector<uint8_t> file;
    std::string reason;
    Picture picture;
    if (ReadWholeFile(in, file, reason) && WithinBudget(file, budget, reason) && ReadPicture(file, picture, reason)) {
        if (picture.isIndexed) return IndexedToPage(in, picture.indexed, page);
        // One picture a page, each with colours of its own.
        ColourReducer reducer(options);
        reducer.Survey(picture.colours);
        reducer.Plan();
        return ImageToPage(in, picture.colours, reducer, page);
    }
    std::fprintf(stderr, "kavgif: %s: cannot read the image: %s\n", ShownName(in).c_str(), reason.c_str());
    return 1;
}

// The value of --delay or --loop: 0 to 65535, which the file's 16 bits
// hold. True, or false after the reason was printed.
bool ParseCount(const Arguments &args, const char *option, std::optional<int32_t> &value) {
    const char *text = args.Value(option);
    if (!text) return true;
    char *end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || n > 65535) {
        std::fprintf(stderr, "kavgif: import: %s takes 0 to 65535, not '%s'\n", option, text);
        return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

}  // namespace

int CommandImport(const LoadedDriver &driver, const Arguments &args) {
    const char *out = args.operands[0];
    std::optional<int32_t> delay, loop;
    if (!ParseCount(args, "--delay", delay) || !ParseCount(args, "--loop", loop)) return 2;
    ReduceOptions reduce;
    if (!ParseReduceOptions(args, reduce)) return 2;
    PixelBudget budget;
    if (!budget.Load("import")) return 2;
    const size_t inputs = args.operands.size() - 1;
    if (inputs > static_cast<size_t>(KavMaxPages)) {
        std::fprintf(stderr, "kavgif: import: %zu images given; a GIF the driver writes holds at most %d pages\n",
                     inputs, KavMaxPages);
        return 1;
    }
    // Every input is read and turned into a page before OUT is made, so a
    // bad one costs no writing.
    std::vector<PageData> pages(inputs);
    for (size_t k = 0; k < inputs; ++k) {
        if (ReadImagePage(args.operands[k + 1], budget, reduce, pages[k]) != 0) return 1;
    }
    if (delay) {
        for (PageData &page : pages) {
            page.delay = *delay;
            page.disposal = 0;
            page.userInput = 0;
        }
    }
    DocumentData details;
    details.loopCount = loop;
    if (WriteGifPages(driver, out, pages, &details) != 0) return 1;
    std::fprintf(ReportStream(out), "%s: %zu page(s) written from %zu image(s)\n", ShownName(out).c_str(), pages.size(),
                 inputs);
    return 0;
}
