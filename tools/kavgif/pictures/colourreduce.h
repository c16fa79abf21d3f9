// Pictures of colours made into what a GIF page holds: at most 256
// colours and one index a pixel. The frames of an animation go through
// the reducer twice, in order: once to be surveyed, so that the colours
// can be chosen for all of them, then once to be mapped to those colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/pictures.h"

struct ReduceOptions {};

// A frame as a page takes it: its colours (0xRRGGBB) and one index into
// them a pixel; `transparent` the index of pixels not shown, -1 for none.
struct ReducedFrame {
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indexes;
    int32_t transparent = -1;
};

class ColourReducer {
public:
    explicit ColourReducer(const ReduceOptions &options = {});
    ~ColourReducer();
    ColourReducer(const ColourReducer &) = delete;
    ColourReducer &operator=(const ColourReducer &) = delete;

    // Each frame once, in order, before Plan.
    void Survey(const RgbaImage &frame);
    // The colours chosen, once every frame was surveyed.
    void Plan();
    // The frames again, in the order surveyed: each as colours and indexes.
    // False with the reason.
    bool Map(const RgbaImage &frame, ReducedFrame &out, std::string &reason);

private:
    ReduceOptions options_;
};
