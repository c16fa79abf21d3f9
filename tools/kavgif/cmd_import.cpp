// kavgif import OUT.gif IN [IN ...]: each image (PNG, or whatever else
// stb_image reads) becomes one page of the new GIF file OUT, written through
// the driver with the tags a host sets: the image's exact colours as the
// palette, the fewest bits that hold them, the image's size.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "abi/entrytable.h"
#include "abi/tags.h"
#include "commands.h"
#include "gifpages.h"
#include "hostfiles.h"
#include "outputfile.h"
#include "lzw/lzw.h"
#include "memorytable.h"
#include "pictures.h"

namespace {

constexpr size_t MaxColors = 256;

uint32_t RgbOf(const RgbaImage &image, size_t k) {
    const uint8_t *p = &image.rgba[4 * k];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// The image's distinct colours, one bit for each of the 2^24.
size_t CountColors(const RgbaImage &image) {
    std::vector<uint64_t> seen(size_t{1} << 18, 0);
    size_t colors = 0;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t rgb = RgbOf(image, k);
        const uint64_t bit = uint64_t{1} << (rgb & 63);
        colors += (seen[rgb >> 6] & bit) == 0;
        seen[rgb >> 6] |= bit;
    }
    return colors;
}

// The image as a page: colour indexes in the order the colours first
// appear, its colour map and LZW bytes. 0, or 1 after the reason was printed.
int ImageToPage(const char *in, const RgbaImage &image, PageContent &page) {
    if (image.width > LzwMaxWidth || image.height > LzwMaxWidth) {
        std::fprintf(stderr, "kavgif: %s: %u x %u pixels is larger than a GIF page holds (65535 x 65535)\n", in,
                     image.width, image.height);
        return 1;
    }
    const size_t count = static_cast<size_t>(image.width) * image.height;
    size_t translucent = 0;
    for (size_t k = 0; k < count; ++k) translucent += image.rgba[4 * k + 3] != 255;
    if (translucent > 0) {
        std::fprintf(stderr,
                     "kavgif: %s: %zu pixel(s) are not fully opaque, and the pages written hold no transparency\n",
                     in, translucent);
        return 1;
    }
    std::unordered_map<uint32_t, uint8_t> indexOf;
    std::vector<uint32_t> colors;
    std::vector<uint8_t> pixels(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t rgb = RgbOf(image, k);
        const auto found = indexOf.find(rgb);
        if (found != indexOf.end()) {
            pixels[k] = found->second;
            continue;
        }
        if (colors.size() == MaxColors) {
            std::fprintf(stderr,
                         "kavgif: %s: has %zu colours; a GIF page holds at most 256 (reduce its colours first)\n",
                         in, CountColors(image));
            return 1;
        }
        pixels[k] = static_cast<uint8_t>(colors.size());
        indexOf.emplace(rgb, static_cast<uint8_t>(colors.size()));
        colors.push_back(rgb);
    }
    int bits = 1;
    while ((size_t{1} << bits) < colors.size()) ++bits;
    const size_t entries = size_t{1} << bits;
    page.bits = bits;
    page.width = static_cast<int32_t>(image.width);
    page.height = static_cast<int32_t>(image.height);
    page.photometric = PhotometricPalette;
    page.colorMap.assign(3 * entries, 0);
    for (size_t k = 0; k < colors.size(); ++k) {
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t byte = (colors[k] >> (16 - 8 * c)) & 0xFF;
            page.colorMap[c * entries + k] = static_cast<uint16_t>(byte * 257);
        }
    }
    LzwEncoder encoder(LzwCodeSizeForBits(bits), page.data);
    if (!encoder.Put(pixels.data(), pixels.size()) || !encoder.Finish()) {
        std::fprintf(stderr, "kavgif: %s: the LZW encoder refused the image\n", in);
        return 1;
    }
    return 0;
}

}  // namespace

int CommandImport(const LoadedDriver &driver, const Arguments &args) {
    const char *out = args.operands[0];
    const size_t inputs = args.operands.size() - 1;
    if (inputs > static_cast<size_t>(KavMaxPages)) {
        std::fprintf(stderr, "kavgif: import: %zu images given; a GIF the driver writes holds at most %d pages\n",
                     inputs, KavMaxPages);
        return 1;
    }
    // Every input is read and turned into a page before OUT is made, so a
    // bad one costs no writing.
    std::vector<PageContent> pages(inputs);
    for (size_t k = 0; k < inputs; ++k) {
        const char *in = args.operands[k + 1];
        std::vector<uint8_t> file;
        RgbaImage image;
        std::string reason;
        if (!ReadWholeFile(in, file, reason) || !DecodeImage(file, image, reason)) {
            std::fprintf(stderr, "kavgif: %s: cannot read the image: %s\n", in, reason.c_str());
            return 1;
        }
        if (ImageToPage(in, image, pages[k]) != 0) return 1;
    }
    if (WriteGifPages(driver, out, pages) != 0) return 1;
    std::string reason;
    if (IsStandardStream(out) && !WriteWholeFile(out, StandardOutputBytes(), reason)) {
        std::fprintf(stderr, "kavgif: cannot write standard output: %s\n", reason.c_str());
        return 1;
    }
    std::fprintf(ReportStream(out), "%s: %zu page(s) written from %zu image(s)\n", out, pages.size(), inputs);
    return 0;
}
