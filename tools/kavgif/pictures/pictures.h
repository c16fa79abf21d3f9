// Pictures as files a person has: images read from memory (PNG, Netpbm,
// and whatever else stb_image reads). PNG files are written by pngwriter.h.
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

enum class PnmRead {
    Read,    // `image` holds it
    NotPnm,  // not a PBM, PGM or PPM
    Failed,  // `reason` says why
};

// Reads a PBM, PGM or PPM, plain or raw, of any maxval, its samples scaled
// to 8 bits; a PGM as grey, every pixel opaque.
PnmRead DecodePnm(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason);

// False, with the reason, when a JPEG holds a table that is unsafe to hand
// to stb_image, or has no pixels; true for any other file.
bool CheckJpegTables(const std::vector<uint8_t> &file, std::string &reason);

// What is said of a picture of width or height 0.
std::string NoPixels(uint32_t width, uint32_t height);

// The size a PBM, PGM or PPM header states; false for any other file and
// for a header that does not read (decoding then says why).
bool PnmHeaderSize(const std::vector<uint8_t> &file, uint32_t &width, uint32_t &height);

// The size an image file's header states, read before anything is decoded:
// a PNG's IHDR, else what stb_image finds; false where neither is found
// (decoding then says why).
bool ImageHeaderSize(const std::vector<uint8_t> &file, uint32_t &width, uint32_t &height);

// A palette PNG as it stands: its palette and one index a pixel.
struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> palette;  // RGB triples, 1 to 256 of them
    std::vector<uint8_t> alpha;    // tRNS: the opacity of the first entries; the rest are opaque
    std::vector<uint8_t> indexes;  // rows top to bottom, each index below the palette's size
};

enum class PaletteRead {
    Read,        // `image` holds it
    NotPalette,  // not a PNG this reader takes: decode it as any other image
    Failed,      // a palette PNG that cannot be read, or a PNG of no pixels; `reason` says why
};

// Reads a non-interlaced palette PNG of bit depth 1, 2, 4 or 8 as its
// palette and indexes, which stb_image cannot give (it hands out colours).
PaletteRead DecodePalettePng(const std::vector<uint8_t> &file, IndexedImage &image, std::string &reason);

// An image file as import reads it: a palette PNG as its palette and
// indexes, any other image as colours.
struct Picture {
    bool isIndexed = false;
    IndexedImage indexed;
    RgbaImage colours;
};

// Reads the picture of an image file's bytes; false with the reason.
bool ReadPicture(const std::vector<uint8_t> &file, Picture &picture, std::string &reason);
