// Reads a picture from arbitrary bytes the way import does (a palette PNG
// by its own reader, Netpbm by the tool's, everything else by stb_image
// once its JPEG tables are checked), and holds what it reads to its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace {

// A picture's time and memory grow with the size its header gives, which
// the fuzzer would only report as timeouts and running out of memory: it
// is after faults, so pictures larger than this are left alone. The size
// is import's own reading of the header, so that is fuzzed too.
constexpr uint64_t MaxPixels = uint64_t{1} << 20;

bool TooLarge(const std::vector<uint8_t> &file) {
    uint32_t width = 0, height = 0;
    return ImageHeaderSize(file, width, height) && uint64_t{width} * height > MaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    if (size > (size_t{1} << 30) || TooLarge(file)) return 0;
    Picture picture;
    std::string reason;
    if (!ReadPicture(file, picture, reason)) {
        // A refusal says why.
        if (reason.empty()) __builtin_trap();
        return 0;
    }
    if (picture.isIndexed) {
        const IndexedImage &image = picture.indexed;
        const size_t entries = image.palette.size() / 3;
        if (image.width == 0 || image.height == 0 || entries == 0 || entries > 256 || image.palette.size() % 3 != 0 ||
            image.alpha.size() > entries || image.indexes.size() != size_t{image.width} * image.height) {
            __builtin_trap();
        }
        for (const uint8_t index : image.indexes) {
            if (index >= entries) __builtin_trap();
        }
    } else {
        const RgbaImage &image = picture.colours;
        if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t{4} * image.width * image.height) {
            __builtin_trap();
        }
    }
    return 0;
}
