#include "pictures.h"

#include <climits>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {

void AppendBytes(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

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

bool EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb, std::vector<uint8_t> &png,
               std::string &reason) {
    // stb_image_write counts the bytes of the picture in an int.
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height * 4 > static_cast<uint64_t>(INT_MAX)) {
        reason = "a PNG of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be written";
        return false;
    }
    png.clear();
    const int w = static_cast<int>(width);
    if (!stbi_write_png_to_func(AppendBytes, &png, w, static_cast<int>(height), 3, rgb.data(), 3 * w)) {
        reason = "the PNG encoder failed";
        return false;
    }
    return true;
}
