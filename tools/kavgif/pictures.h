// Pictures as files a person has: images read from memory (PNG, and
// whatever else stb_image reads). PNG files are written by pngwriter.h.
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
