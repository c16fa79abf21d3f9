// Builds GIF byte streams for tests: header, colour tables, extensions,
// images with their sub-blocks, trailer, and truncation at any byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GifBuilder {
public:
    // "GIF87a" or "GIF89a" (any six bytes are written as given).
    GifBuilder &Header(const std::string &signature, uint16_t width, uint16_t height, uint8_t packed,
                       uint8_t background = 0, uint8_t aspect = 0);
    // n entries of r, g, b, taken from `rgb` (3 x n bytes) or a ramp when empty.
    GifBuilder &ColorTable(int entries, const std::vector<uint8_t> &rgb = {});
    GifBuilder &GraphicControl(uint8_t packed = 0, uint16_t delay = 0, uint8_t transparent = 0);
    GifBuilder &Comment(const std::string &text);
    GifBuilder &Application(const std::string &id11 = "NETSCAPE2.0");
    GifBuilder &PlainText(const std::string &text = "hi");
    // An extension with any label and the given data sub-blocks.
    GifBuilder &Extension(uint8_t label, const std::vector<std::vector<uint8_t>> &subBlocks);
    // Image separator and descriptor; the local table (if packed bit 7 is set)
    // is added with ColorTable, then Data.
    GifBuilder &Descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t packed);
    // Code size byte, then data split into sub-blocks of the given sizes (each
    // 1..255), then the block terminator unless `terminate` is false.
    GifBuilder &Data(uint8_t codeSize, const std::vector<uint8_t> &data,
                     const std::vector<int> &blockSizes = {}, bool terminate = true);
    // A whole simple image: descriptor without local table, code size 2, data.
    GifBuilder &SimpleImage(uint16_t width, uint16_t height, const std::vector<uint8_t> &data);
    GifBuilder &Trailer();
    GifBuilder &Byte(uint8_t b);
    GifBuilder &Bytes(const std::vector<uint8_t> &b);

    size_t Size() const { return bytes_.size(); }
    // Offset where the next byte goes: note page starts and ends with it.
    int32_t Here() const { return static_cast<int32_t>(bytes_.size()); }
    const std::vector<uint8_t> &Get() const { return bytes_; }
    std::vector<uint8_t> Truncated(size_t length) const;

private:
    void Put16(uint16_t v);
    std::vector<uint8_t> bytes_;
};

// `n` bytes 0, 1, 2, ... (mod 256), handy as image data.
std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed = 0);
