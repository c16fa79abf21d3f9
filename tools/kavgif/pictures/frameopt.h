// The frames of an animation made small: each frame is given whole, as the
// screen should show it, and is written as the least that makes a decoder
// show it so. After the first, a frame keeps only the rectangle that
// changed; at level 2 and up, pixels in it that stay as they were may be
// left transparent where that shrinks the LZW data; a frame whose next
// frame makes shown pixels see-through again is disposed of (restore the
// background) so that they can be. From level 1, a later frame whose
// colours are the first frame's, where its pixels use them, is written
// with the first frame's table (the global one) where that is smaller than
// a table of its own cut to the colours it uses. Level 0 writes every
// frame whole, each with its own table. From level 1, a first frame that
// is see-through about its shown pixels is written as their rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures/colourreduce.h"

class WorkerPool;

// How hard frames are made small: 0 whole frames, 1 the changed rectangle,
// 2 also the unchanged pixels transparent where smaller, 3 also a mix of
// the two chosen pixel by pixel to lengthen the runs the encoder codes.
constexpr int OptimizeLevels = 3;

// A frame as it is written.
struct WrittenFrame {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 1;                  // the fewest that hold its colours, or the indexes it uses of the global table
    std::vector<uint32_t> colours;  // 0xRRGGBB, at most 2^bits; empty with `global`
    bool global = false;           // shown with the first frame's colours, as the global table
    int32_t transparent = -1;      // its transparent index, -1 for none
    int32_t disposal = 1;          // 1 left as it is, 2 restore the background
    std::vector<uint8_t> lzw;      // the LZW bytes, unframed
};

class FrameOptimizer {
public:
    // Every frame is `width` x `height`, the screen's size.
    FrameOptimizer(uint32_t width, uint32_t height, int level);
    ~FrameOptimizer();
    FrameOptimizer(const FrameOptimizer &) = delete;
    FrameOptimizer &operator=(const FrameOptimizer &) = delete;

    // The next frame, whole, as the screen is to show it. Only its LZW
    // data is kept once the frame after it came, but for the first frame's
    // indexes, held to the end (a later frame's transparency can still
    // give it a transparent index). False with the reason. Throws
    // std::bad_alloc.
    bool Add(const ReducedFrame &frame, std::string &reason);
    // After the last frame: every frame, in order. False with the reason.
    bool Finish(std::vector<WrittenFrame> &frames, std::string &reason);

    struct Pending;

private:
    bool Release(Pending &frame, WrittenFrame &out, std::string &reason);
    WorkerPool *Pool();

    uint32_t width_;
    uint32_t height_;
    int level_;
    size_t count_ = 0;
    bool seeThrough_ = false;        // some frame has a transparent pixel
    std::vector<uint32_t> shown_;    // the screen as the last frame leaves it: 0 see-through, else 0xFFRRGGBB
    std::unique_ptr<Pending> first_;
    std::unique_ptr<Pending> last_;  // the frame before the next, when not the first
    std::vector<WrittenFrame> frames_;  // [0] is filled at the end
    std::unique_ptr<WorkerPool> pool_;  // started at the first frame that has codings to compare
};
