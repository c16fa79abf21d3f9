/*
 * Appends the parts of a GIF to one byte vector in the order of the calls, so the caller chains
 * them as the format wants them: header, colour table, extensions, images, trailer. No part is
 * checked against another: the bits a caller packs must agree with the tables it adds, unless a
 * malformed stream is wanted.
 */
#include "support/gifbuilder.h"

#include <algorithm>

// GIF stores 16-bit values low byte first: 0x0102 goes out as 02 01.
void GifBuilder::Put16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

GifBuilder &GifBuilder::Header(const std::string &signature, uint16_t width, uint16_t height,
                               uint8_t packed, uint8_t background, uint8_t aspect) {
    bytes_.insert(bytes_.end(), signature.begin(), signature.end());
    Put16(width);
    Put16(height);
    bytes_.push_back(packed);
    bytes_.push_back(background);
    bytes_.push_back(aspect);
    return *this;
}

GifBuilder &GifBuilder::ColorTable(int entries, const std::vector<uint8_t> &rgb) {
    for (int i = 0; i < entries * 3; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Bytes past the end of `rgb` come from a grey ramp, which for 4 entries runs 0, 85, 170,
        // 255. The max keeps a table of one entry from dividing by zero.
        bytes_.push_back(k < rgb.size() ? rgb[k] : static_cast<uint8_t>((i / 3) * 255 / std::max(1, entries - 1)));
    }
    return *this;
}

GifBuilder &GifBuilder::GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparent) {
    Bytes({0x21, 0xF9, 4, packed});
    Put16(delay);
    Bytes({transparent, 0});
    return *this;
}

GifBuilder &GifBuilder::Extension(uint8_t label, const std::vector<std::vector<uint8_t>> &subBlocks) {
    Bytes({0x21, label});
    for (const auto &b : subBlocks) {
        // The length is a single byte, so a sub-block must hold 1 to 255 bytes; a length of 0
        // reads as the terminator.
        bytes_.push_back(static_cast<uint8_t>(b.size()));
        Bytes(b);
    }
    bytes_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::Comment(const std::string &text) {
    return Extension(0xFE, {std::vector<uint8_t>(text.begin(), text.end())});
}

GifBuilder &GifBuilder::Application(const std::string &id11) {
    Bytes({0x21, 0xFF, 11});
    // The identifier field is exactly 11 bytes: a shorter id is padded with spaces, a longer one
    // cut.
    for (size_t i = 0; i < 11; ++i) bytes_.push_back(i < id11.size() ? static_cast<uint8_t>(id11[i]) : ' ');
    // One sub-block of three bytes, 1 and a 16-bit loop count of 0 (repeat for ever), then the
    // terminator.
    Bytes({3, 1, 0, 0, 0});
    return *this;
}

GifBuilder &GifBuilder::PlainText(const std::string &text) {
    Bytes({0x21, 0x01, 12, 0, 0, 0, 0, 10, 0, 10, 0, 8, 8, 1, 0});
    bytes_.push_back(static_cast<uint8_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::Descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                   uint8_t packed) {
    bytes_.push_back(0x2C);
    Put16(left);
    Put16(top);
    Put16(width);
    Put16(height);
    bytes_.push_back(packed);
    return *this;
}

GifBuilder &GifBuilder::Data(uint8_t codeSize, const std::vector<uint8_t> &data,
                             const std::vector<int> &blockSizes, bool terminate) {
    bytes_.push_back(codeSize);
    size_t pos = 0;
    size_t block = 0;
    while (pos < data.size()) {
        // Once the given sizes run out, blocks take up to 255 bytes: 300 bytes with sizes {10}
        // split into 10, 255 and 35.
        size_t n = block < blockSizes.size() ? static_cast<size_t>(blockSizes[block]) : 255;
        n = std::min(n, data.size() - pos);
        ++block;
        bytes_.push_back(static_cast<uint8_t>(n));
        bytes_.insert(bytes_.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    if (terminate) bytes_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::SimpleImage(uint16_t width, uint16_t height, const std::vector<uint8_t> &data) {
    Descriptor(0, 0, width, height, 0);
    // The data is stored as given, so it must already be LZW codes if the image is to decode.
    return Data(2, data);
}

GifBuilder &GifBuilder::Trailer() { return Byte(0x3B); }

GifBuilder &GifBuilder::Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
}

GifBuilder &GifBuilder::Bytes(const std::vector<uint8_t> &b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

std::vector<uint8_t> GifBuilder::Truncated(size_t length) const {
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<long>(std::min(length, bytes_.size())));
}

std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i);
    return out;
}
