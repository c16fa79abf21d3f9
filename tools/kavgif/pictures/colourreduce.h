// Pictures of colours made into what a GIF page holds: at most 256
// colours and one index a pixel. The frames of an animation go through
// the reducer twice, in order: once to be surveyed, so that the colours
// can be chosen for all of them, then once to be mapped to those colours.
//
// Where the frames hold 256 colours or fewer in all, they keep them
// exactly, as does any frame that alone holds so few. Otherwise one palette
// is chosen for every frame, weighted by how often each colour comes;
// where the animation cuts to another scene (pictures/scenes.h) that the
// palette serves much worse than the scene's own would, the scene's frames
// share a palette of their own; and a frame its palette serves much worse
// than the rest gets one for itself. Memory is bounded by a few
// frames, whatever the number of frames surveyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures/pictures.h"

enum class Dither {
    None,     // each pixel its nearest colour: flat areas band, but pack best
    Ordered,  // a fixed threshold pattern: the same pixel gives the same index in every frame
    Diffuse,  // each pixel's error spread to its neighbours: the truest shades; pixels a frame
              // keeps from the one before keep their index, so a still background stays still
};

struct ReduceOptions {
    Dither dither = Dither::Diffuse;
    // A pixel of opacity below this (1 to 255) is transparent, one at or
    // above it opaque; a fully transparent one is always transparent.
    uint8_t alphaThreshold = 128;
    // Worker threads; 0 for as many as the processors, up to 8.
    unsigned threads = 0;
};

// A frame as a page takes it: its colours (0xRRGGBB) and one index a pixel;
// `transparent` the index of pixels not shown, -1 for none; `shared` when
// the colours are the reducer's SharedColours(), the same for every frame
// that has them, so that one colour table serves them all.
struct ReducedFrame {
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indexes;
    int32_t transparent = -1;
    bool shared = false;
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

    // After Plan: the colours frames share (its transparent entry, if any,
    // last), and whether they are the exact colours of every frame.
    const std::vector<uint32_t> &SharedColours() const;
    int32_t SharedTransparent() const;
    bool Exact() const;

private:
    struct State;
    ReduceOptions options_;
    std::unique_ptr<State> state_;
};
