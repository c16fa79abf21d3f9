#include "pictures.h"

#include <climits>
#include <cstring>

#include <stb/stb_image.h>

bool DecodeImage(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason) {
    if (file.size() > static_cast<size_t>(INT_MAX)) {
        reason = "the file is too large to read as an image";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc *pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char *why = stbi_failure_reason();
        reason = std::string("not an image it can read (") + (why ? why : "unknown reason") + ")";
        return false;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.rgba.assign(pixels, pixels + 4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    stbi_image_free(pixels);
    return true;
}

bool ImageHeaderSize(const std::vector<uint8_t> &file, uint32_t &width, uint32_t &height) {
    // The signature, then IHDR's length and type, then its width and
    // height; stb_image refuses to size a PNG of more than 2^30 bytes of
    // samples, which the palette reader would still take on.
    static const uint8_t png[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (file.size() >= 24 && std::memcmp(file.data(), png, sizeof png) == 0) {
        const auto big = [&file](size_t at) {
            return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) |
                   file[at + 3];
        };
        width = big(16);
        height = big(20);
        return true;
    }
    if (file.size() > static_cast<size_t>(INT_MAX)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels)) return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}
