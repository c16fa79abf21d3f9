// Pictures as files a person has: images read (PNG, and whatever else
// stb_image reads) and PNG files written, in memory, through stb_image and
// stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
};

// Decodes an image file's bytes; false with the reason on failure.
bool DecodeImage(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason);

// An 8-bit RGB PNG of the pixels (3 bytes each, rows top to bottom); false
// with the reason on failure.
bool EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb, std::vector<uint8_t> &png,
               std::string &reason);
