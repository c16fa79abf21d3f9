// What every benchmark case works on: GIF files of a few shapes, made once
// per run by the driver itself, and the pages they hold in the forms both
// the driver and giflib take.
//
// Cases are named "<case>/<side>/<shape>". A case compared with another
// carries the label "vs <other case's name>", and "goal <ratio>" where the
// ratio of the two medians has a goal; scripts/ratios.py builds the ratio
// table from those labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "floor.h"
#include "pagetags/pagetags.h"

struct Shape {
    const char *name;
    int images;
    size_t bytesPerImage;  // LZW bytes of one image
    uint32_t subBlock;     // data bytes per sub-block
};

// The 50 MB file of 200 images, one large image, many small images with
// their own colour tables, and an image of 1-byte sub-blocks.
constexpr Shape Shapes[] = {
    {"frames200", 200, 250000, 255},
    {"one_large", 1, 16u << 20, 255},
    {"small256", 256, 2000, 255},
    {"bytes1", 1, 1u << 20, 1},
};

constexpr int Bits = 8;
constexpr int Width = 512;
constexpr int Height = 400;

// A page as the driver takes it (an 8-bit palette page of the bench's
// size, its data stand-in LZW bytes that no side decodes), and the same for
// giflib.
struct Page : PageData {
    Page() {
        bits = Bits;
        width = Width;
        height = Height;
        photometric = PhotometricPalette;
    }
    std::vector<uint8_t> rgb;     // the colour map as giflib's table
    std::vector<uint8_t> blocks;  // the data framed for giflib, terminator excluded
};

struct Fixture {
    const Shape *shape;
    std::string path;  // the file, as the driver wrote it
    std::vector<uint8_t> bytes;  // the same file in memory
    std::vector<Page> pages;
    size_t dataBytes;  // LZW bytes of all pages
};

// Sizes are multiplied by this (--kav_scale, for short runs); at least 1.
void SetScale(double scale);
double Scale();
// The fixture of a shape, made on first use in the run's directory.
const Fixture &FixtureOf(const Shape &shape);
// A path in the run's directory, removed at exit.
std::string ScratchPath(const std::string &name);

// ---- the driver's side (the reading and its floor: floor.h)

// Writes the pages, each in writes of the shape's sub-block size.
void DriverWrite(const std::string &path, const IoFunctionTable *table, const Fixture &fixture);

// ---- giflib's side: the same raw blocks (DGifGetCode/EGifPutCode)

// giflib's input and output functions over memory (DGifOpen, EGifOpen): the
// file's user data is a MemoryRead to read from, or the vector to append to.
struct GifFileType;
struct MemoryRead {
    const std::vector<uint8_t> *bytes;
    size_t pos = 0;
};
int ReadFromMemory(GifFileType *gif, unsigned char *to, int n);
int WriteToMemory(GifFileType *gif, const unsigned char *from, int n);


size_t GiflibReadFile(const std::string &path);
size_t GiflibReadMemory(const std::vector<uint8_t> &bytes);
void GiflibWriteFile(const std::string &path, const Fixture &fixture);
void GiflibWriteMemory(std::vector<uint8_t> &out, const Fixture &fixture);
