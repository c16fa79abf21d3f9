#include "pictures/colourreduce.h"

#include <cstdlib>

namespace {

constexpr size_t MaxColours = 256;

uint32_t RgbOf(const RgbaImage &image, size_t k) {
    const uint8_t *p = &image.rgba[4 * k];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// The image's distinct colours, one bit for each of the 2^24.
size_t CountColours(const RgbaImage &image) {
    std::vector<uint64_t> seen(size_t{1} << 18, 0);
    size_t colours = 0;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t rgb = RgbOf(image, k);
        const uint64_t bit = uint64_t{1} << (rgb & 63);
        colours += (seen[rgb >> 6] & bit) == 0;
        seen[rgb >> 6] |= bit;
    }
    return colours;
}

// The index of each of at most 256 colours, looked up directly: an array
// of 2^24 entries keyed by the colour, its index plus one, 0 for a colour
// not seen. calloc leaves the pages of the array that no colour touches to
// the system's zero pages, so the 32 MiB cost a page of memory a colour at
// most.
class ColourIndex {
public:
    ColourIndex() : slots_(static_cast<uint16_t *>(std::calloc(size_t{1} << 24, sizeof(uint16_t)))) {}
    ~ColourIndex() { std::free(slots_); }
    ColourIndex(const ColourIndex &) = delete;
    ColourIndex &operator=(const ColourIndex &) = delete;

    bool Made() const { return slots_ != nullptr; }
    // The colour's index, given the next one if it is new; false when it is
    // new and 256 are taken.
    bool Find(uint32_t rgb, uint8_t &index) {
        const uint16_t slot = slots_[rgb];
        if (slot != 0) {
            index = static_cast<uint8_t>(slot - 1);
            return true;
        }
        if (colours.size() == MaxColours) return false;
        index = static_cast<uint8_t>(colours.size());
        colours.push_back(rgb);
        slots_[rgb] = static_cast<uint16_t>(colours.size());
        return true;
    }

    std::vector<uint32_t> colours;  // in the order they were first found

private:
    uint16_t *slots_;
};

}  // namespace

ColourReducer::ColourReducer(const ReduceOptions &options) : options_(options) {}

ColourReducer::~ColourReducer() = default;

void ColourReducer::Survey(const RgbaImage &) {}

void ColourReducer::Plan() {}

// Each frame keeps its exact colours, in the order they first appear;
// a frame of more than 256, or with pixels not fully opaque, is refused.
bool ColourReducer::Map(const RgbaImage &frame, ReducedFrame &out, std::string &reason) {
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    size_t translucent = 0;
    for (size_t k = 0; k < count; ++k) translucent += frame.rgba[4 * k + 3] != 255;
    if (translucent > 0) {
        reason = std::to_string(translucent) +
                 " pixel(s) are not fully opaque; a page's pixels are opaque, but for those of a palette PNG's "
                 "one fully transparent entry, its transparent index";
        return false;
    }
    ColourIndex index;
    if (!index.Made()) {
        reason = "not enough memory to index its colours";
        return false;
    }
    out.indexes.resize(count);
    for (size_t k = 0; k < count; ++k) {
        if (!index.Find(RgbOf(frame, k), out.indexes[k])) {
            reason = "has " + std::to_string(CountColours(frame)) +
                     " colours; a GIF page holds at most 256 (reduce its colours first)";
            return false;
        }
    }
    out.colours = std::move(index.colours);
    out.transparent = -1;
    return true;
}
