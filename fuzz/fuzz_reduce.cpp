// Frames made of arbitrary bytes through the colour reducer as import
// drives it: each surveyed, the palette planned, each mapped. The first
// bytes choose the frames' size and number, the dithering and the opacity
// threshold; the rest are the pixels, repeated as far as the frames need
// them, and now and then a frame whose buffer is shorter than its size.
// What comes out is held to what a page takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/colourreduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const uint32_t width = data[0] % 97, height = data[1] % 61;
    const size_t frames = 1 + data[2] % 4;
    ReduceOptions options;
    options.dither = static_cast<Dither>(data[3] % 3);
    options.alphaThreshold = data[4];
    options.threads = 1 + data[5] % 3;
    const bool shortLast = (data[5] & 0x80) != 0;
    data += 6;
    size -= 6;
    std::vector<RgbaImage> images(frames);
    size_t at = 0;
    for (size_t f = 0; f < frames; ++f) {
        RgbaImage &image = images[f];
        image.width = width;
        image.height = height;
        image.rgba.resize(size_t{width} * height * 4);
        for (uint8_t &byte : image.rgba) byte = size > 0 ? data[at++ % size] : 0;
        if (shortLast && f + 1 == frames && !image.rgba.empty()) image.rgba.pop_back();
    }
    ColourReducer reducer(options);
    for (const RgbaImage &image : images) reducer.Survey(image);
    reducer.Plan();
    if (reducer.SharedColours().empty() || reducer.SharedColours().size() > 256) __builtin_trap();
    for (const RgbaImage &image : images) {
        ReducedFrame out;
        std::string reason;
        if (!reducer.Map(image, out, reason)) {
            // Only a short buffer is refused, and with a reason.
            if (reason.empty() || image.rgba.size() >= size_t{width} * height * 4) __builtin_trap();
            continue;
        }
        if (out.colours.empty() || out.colours.size() > 256 || out.indexes.size() != size_t{width} * height ||
            out.transparent >= static_cast<int32_t>(out.colours.size()))
            __builtin_trap();
        if (out.shared && out.colours != reducer.SharedColours()) __builtin_trap();
        for (size_t k = 0; k < out.indexes.size(); ++k) {
            if (out.indexes[k] >= out.colours.size()) __builtin_trap();
            // Fully transparent pixels, and only pixels below the threshold,
            // take the transparent index.
            const uint8_t alpha = image.rgba[4 * k + 3];
            const bool clear = alpha == 0 || alpha < options.alphaThreshold;
            if (clear != (out.transparent >= 0 && out.indexes[k] == out.transparent)) __builtin_trap();
        }
    }
    return 0;
}
