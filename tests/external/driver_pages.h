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
    // With the GIF details: the graphic control tags, -1 when absent.
    int32_t transparent = -1;
    int32_t delay = -1;
    int32_t disposal = -1;
    int32_t userInput = -1;
};

struct DriverFile {
    // With the GIF details: the document tags, -1 when absent; the comment
    // with `hasComment`, its NUL not included.
    int32_t loopCount = -1;
    int32_t background = -1;
    int32_t aspect = -1;
    bool hasComment = false;
    std::string comment;
    std::vector<DriverPage> pages;
    std::string error;  // empty when every call succeeded
};

// Opens `path`, then every page, its tags and its LZW bytes read in calls
// of `chunk` bytes; with `details`, the GIF details asked for and read too.
DriverFile DriverRead(const std::string &path, int32_t chunk, bool details = false);

// Copies the GIF `from` to the new file `to` through the driver, both
// documents with the GIF details: the document's details, then every page's
// tags (size, bits, photometric, colour map, position, graphic control)
// and LZW bytes. Empty, or what failed.
std::string DriverCopyWithDetails(const std::string &from, const std::string &to);
