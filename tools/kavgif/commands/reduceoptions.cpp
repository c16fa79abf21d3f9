/*
 * Defines the two option entries for the command's table and reads their values into
 * ReduceOptions. An option that is not given leaves its field untouched, so the caller's defaults
 * stand.
 */
#include "commands/reduceoptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A const at namespace scope is private to its file by default; the extern declaration in the
// included header is what lets other files link to it.
const CommandOption DitherOption = {
    "--dither", "HOW",
    "how an image of more than 256 colours is dithered to the 256 chosen for it: diffuse (the "
    "default: each pixel's error spread to its neighbours; pixels a frame keeps from the one before "
    "keep their index), ordered (a fixed pattern, the same in every frame) or none"};
const CommandOption AlphaThresholdOption = {
    "--alpha-threshold", "N",
    "a pixel less opaque than N (1 to 255, default 128) is transparent, one at least that opaque is "
    "shown in its colour; a fully transparent pixel is always transparent"};

bool ParseReduceOptions(const Arguments &args, ReduceOptions &options) {
    // Looked up by the entry's own name, so the table and the parser cannot disagree on the
    // spelling.
    if (const char *how = args.Value(DitherOption.name)) {
        if (std::strcmp(how, "none") == 0) options.dither = Dither::None;
        else if (std::strcmp(how, "ordered") == 0) options.dither = Dither::Ordered;
        else if (std::strcmp(how, "diffuse") == 0) options.dither = Dither::Diffuse;
        else {
            std::fprintf(stderr, "kavgif: import: --dither takes none, ordered or diffuse, not '%s'\n", how);
            return false;
        }
    }
    if (const char *text = args.Value(AlphaThresholdOption.name)) {
        char *end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        // strtoul skips leading spaces and accepts a sign, so the first character must be a digit;
        // this also refuses an empty text. A number too large comes back as the largest unsigned
        // long and fails the 255 limit.
        if (text[0] < '0' || text[0] > '9' || *end != '\0' || n < 1 || n > 255) {
            std::fprintf(stderr, "kavgif: import: --alpha-threshold takes 1 to 255, not '%s'\n", text);
            return false;
        }
        options.alphaThreshold = static_cast<uint8_t>(n);
    }
    return true;
}
