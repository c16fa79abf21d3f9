/*
 * Turns an image file held in memory into RGBA bytes through stb_image and copies them into the
 * caller's vector, so that stb_image's own buffer is freed before the return.
 */
#include "pictures.h"

#include <climits>

#include <stb/stb_image.h>

bool DecodeImage(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason) {
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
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
