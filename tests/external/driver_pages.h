// A GIF file as the driver hands it to a host through the built-in files:
// every page's tags as they are, and its LZW bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DriverPage {
    int32_t width = -1;
    int32_t height = -1;
    int32_t bits = -1;
    int32_t photometric = -1;
    int32_t compression = -1;
    int32_t left = -1;
    int32_t top = -1;
    std::vector<uint16_t> colorMap;  // TIFF order: all red, all green, all blue
    std::vector<uint8_t> lzw;
};

struct DriverFile {
    std::vector<DriverPage> pages;
    std::string error;  // empty when every call succeeded
};

// Opens `path`, then every page, its tags and its LZW bytes read in calls
// of `chunk` bytes.
DriverFile DriverRead(const std::string &path, int32_t chunk);
