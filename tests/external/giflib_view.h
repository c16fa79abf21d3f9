// What giflib, a decoder nobody here wrote, sees in a GIF file: every
// image's descriptor, colour table, raw LZW bytes (DGifGetCode and
// DGifGetCodeNext, without the sub-block framing) and decoded raster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GiflibImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool localTable = false;
    // The table in force for the image (its own, else the global one), as
    // r, g, b bytes; its bits per pixel (0 when there is no table at all).
    int tableBits = 0;
    std::vector<uint8_t> table;
    int codeSize = 0;
    std::vector<uint8_t> lzw;
    // Colour indexes in display order, width x height.
    std::vector<uint8_t> raster;
    // The graphic control block giflib read last before the image, as
    // DGifExtensionToGCB gives it (transparent -1: no transparent colour).
    bool hasControl = false;
    int delay = 0;
    int disposal = 0;
    bool userInput = false;
    int transparent = -1;
};

struct GiflibFile {
    int screenWidth = 0;
    int screenHeight = 0;
    int colorResolution = 0;
    bool globalTable = false;
    int background = 0;
    int aspect = 0;
    // The count of the first loop block (NETSCAPE2.0 or ANIMEXTS1.0, sub-block
    // id 1), -1 when there is none; the comments' text, sub-blocks joined and
    // comments joined by a newline.
    int loopCount = -1;
    int comments = 0;
    std::string comment;
    std::vector<GiflibImage> images;
    std::string error;  // empty when giflib read the file without complaint
};

GiflibFile GiflibRead(const std::string &path);
// The same of a GIF held in memory.
GiflibFile GiflibReadBytes(const std::vector<uint8_t> &bytes);

// The image's own raster as r, g, b bytes through its table.
std::vector<uint8_t> GiflibRgb(const GiflibImage &image);
