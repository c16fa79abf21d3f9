#include "pictures/pictures.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <stb/stb_image.h>

namespace {

// A PNG as it is handed to stb_image. An IDAT chunk that runs past the end
// of the file is refused here: stb_image makes room for its length before
// it looks for its bytes, and cannot read such a PNG in any case. (Where
// another chunk does, stb_image says what it finds.)
// stb_image copies the image data into a buffer it makes at the first IDAT
// chunk that holds bytes, so an empty one before that is a copy to no
// buffer: empty chunks carry nothing, and `copy` is the PNG without them
// (left empty where there are none).
bool CheckPngChunks(const std::vector<uint8_t> &file, std::vector<uint8_t> &copy, std::string &reason) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return true;
    std::vector<std::pair<size_t, size_t>> kept;  // the start and size of each chunk that stays
    size_t at = 8;
    bool dropped = false;
    while (file.size() - at >= 12) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        const uint8_t *type = &file[at + 4];
        if (length > file.size() - at - 12) {
            if (std::memcmp(type, "IDAT", 4) != 0) break;
            reason = "the PNG ends inside a chunk";
            return false;
        }
        if (length == 0 && std::memcmp(type, "IDAT", 4) == 0) dropped = true;
        else kept.emplace_back(at, 12 + length);
        at += 12 + length;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (!dropped) return true;
    copy.assign(file.begin(), file.begin() + 8);
    for (const auto &[start, size] : kept) copy.insert(copy.end(), file.begin() + start, file.begin() + start + size);
    copy.insert(copy.end(), file.begin() + at, file.end());
    return true;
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
    if (!CheckPngChunks(file, copy, reason)) return false;
    const std::vector<uint8_t> &bytes = copy.empty() ? file : copy;
    int width = 0, height = 0, channels = 0;
    stbi_uc *pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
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
    if (PnmHeaderSize(file, width, height)) return true;
    // stb_image builds a JPEG's Huffman tables to size it, so the tables
    // are checked first, as for decoding (which then says what is wrong).
    std::string unsafe;
    if (file.size() > static_cast<size_t>(INT_MAX) || !CheckJpegTables(file, unsafe)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels)) return false;
    // A top-down BMP states its height as a negative number.
    width = static_cast<uint32_t>(std::llabs(int64_t{w}));
    height = static_cast<uint32_t>(std::llabs(int64_t{h}));
    return true;
}
