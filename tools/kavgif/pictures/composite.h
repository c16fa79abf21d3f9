// The logical screen of an animation as it shows after each frame: every
// frame drawn at its place over what the frames before it and their
// disposals left. How the screen starts, what "restore the background"
// fills in and which pixels are see-through follow what Pillow's GIF frames
// show, so that the two agree pixel for pixel:
// - the screen starts as the first frame's colour 0, opaque; or, when that
//   frame has a transparent index, as that index's colour, see-through;
// - the first frame replaces what it covers, its transparent pixels
//   see-through; every later frame shows the screen through its
//   transparent pixels;
// - disposal 2 fills the frame's rectangle with the colour of its
//   transparent index, see-through, or where it has none with the screen's
//   background index (0 without a global colour table) in the frame's
//   colours, opaque; disposal 3 and 4 to 7 put back what the rectangle
//   held before the frame (the first frame without a transparent index
//   leaves its pixels); 0 and 1 leave the frame as it is;
// - see-through pixels exist only when the first frame has a transparent
//   index: otherwise every pixel of every frame is opaque.
// Each frame's own disposal is used (Pillow keeps the last nonzero one for
// a later frame that gives 0).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct CompositeFrame {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t *indexes = nullptr;  // width x height, rows top to bottom
    const uint8_t *palette = nullptr;  // 256 RGB triples
    std::optional<int32_t> transparent;
    int32_t disposal = 0;
};

class ScreenCompositor {
public:
    struct Box {
        uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the part of a frame's rectangle on the screen
    };
    // The part of `frame`'s rectangle on a screen of that size: what a
    // disposal that puts back the screen keeps of it while the frame shows.
    static Box Clip(uint32_t width, uint32_t height, const CompositeFrame &frame);

    // `background`: the screen descriptor's index where the file has a
    // global colour table, else 0. Throws std::bad_alloc.
    ScreenCompositor(uint32_t width, uint32_t height, int32_t background);

    // Undoes the previous frame as its disposal says, then draws `frame`.
    void Draw(const CompositeFrame &frame);
    // The screen, 4 bytes a pixel (red, green, blue, alpha), rows top to bottom.
    const std::vector<uint8_t> &Rgba() const { return screen_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

private:
    void Fill(const Box &box, const uint8_t *rgb, uint8_t alpha);
    void Dispose();

    uint32_t width_;
    uint32_t height_;
    int32_t background_;
    bool seeThrough_ = false;  // the first frame had a transparent index
    bool first_ = true;
    std::vector<uint8_t> screen_;

    // What is left to undo of the frame drawn last.
    enum class Undo { None, Fill, Restore } undo_ = Undo::None;
    Box box_;
    uint8_t fill_[4] = {0, 0, 0, 0};
    std::vector<uint8_t> saved_;  // the box's pixels before the frame, for Restore
};
