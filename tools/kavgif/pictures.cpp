#include "pictures.h"

#include <climits>
#include <cstring>
#include <utility>

#include <stb/stb_image.h>

namespace {

// stb_image copies a PNG's image data into a buffer it makes at the first
// IDAT chunk that holds bytes: an empty one before that is a copy to no
// buffer. Empty chunks carry nothing, so the PNG is handed over without
// them, every other byte as it was; where there are none, `file` itself.
const std::vector<uint8_t> &WithoutEmptyImageData(const std::vector<uint8_t> &file, std::vector<uint8_t> &copy) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return file;
    std::vector<std::pair<size_t, size_t>> kept;  // the start and size of each chunk that stays
    size_t at = 8;
    bool any = false;
    while (file.size() - at >= 12) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        if (length > file.size() - at - 12) break;
        if (length == 0 && std::memcmp(&file[at + 4], "IDAT", 4) == 0) any = true;
        else kept.emplace_back(at, 12 + length);
        at += 12 + length;
    }
    if (!any) return file;
    copy.assign(file.begin(), file.begin() + 8);
    for (const auto &[start, size] : kept) copy.insert(copy.end(), file.begin() + start, file.begin() + start + size);
    copy.insert(copy.end(), file.begin() + at, file.end());
    return copy;
}

}  // namespace

bool DecodeImage(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason) {
    switch (DecodePnm(file, image, reason)) {
    case PnmRead::Read:
        return true;
    case PnmRead::Failed:
        return false;
    case PnmRead::NotPnm:
        break;
    }
    if (file.size() > static_cast<size_t>(INT_MAX)) {
        reason = "the file is too large to read as an image";
        return false;
    }
    if (!CheckJpegTables(file, reason)) return false;
    std::vector<uint8_t> copy;
    const std::vector<uint8_t> &bytes = WithoutEmptyImageData(file, copy);
    int width = 0, height = 0, channels = 0;
    stbi_uc *pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char *why = stbi_failure_reason();
        reason = std::string("not an image it can read (") + (why ? why : "unknown reason") + ")";
        return false;
    }
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        reason = NoPixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        return false;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.rgba.assign(pixels, pixels + 4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    stbi_image_free(pixels);
    return true;
}

bool ReadPicture(const std::vector<uint8_t> &file, Picture &picture, std::string &reason) {
    switch (DecodePalettePng(file, picture.indexed, reason)) {
    case PaletteRead::Read:
        picture.isIndexed = true;
        return true;
    case PaletteRead::NotPalette:
        picture.isIndexed = false;
        return DecodeImage(file, picture.colours, reason);
    case PaletteRead::Failed:
        break;
    }
    return false;
}
