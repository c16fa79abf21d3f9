/*
 * Holds one RGBA screen and paints indexed frames onto it in turn. Each Draw first undoes the
 * frame before it from the box, fill colour or saved pixels which that earlier call recorded, then
 * records its own undo, and only then paints. Frames must therefore come in display order, since
 * each result builds on the screen the last one left.
 */
#include "pictures/composite.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <cstring>

namespace {

// The bytes of a screen, where a size_t holds them (a 32-bit build does not
// hold every screen a GIF may state).
size_t ScreenBytes(uint32_t width, uint32_t height) {
    // Dividing keeps the check itself from overflowing: 65535 x 65535 x 4 is 17179344900, more
    // than 32 bits hold. A zero height skips the division and gives 0 bytes.
    if (height != 0 && width > SIZE_MAX / 4 / height) throw std::bad_alloc();
    return size_t{width} * height * 4;
}

}  // namespace

ScreenCompositor::ScreenCompositor(uint32_t width, uint32_t height, int32_t background)
    : width_(width), height_(height), background_(background), screen_(ScreenBytes(width, height), 0) {}

ScreenCompositor::Box ScreenCompositor::Clip(uint32_t width, uint32_t height, const CompositeFrame &f) {
    const auto clamp = [](int64_t v, uint32_t most) {
        return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), most));
    };
    Box b;
    b.x0 = clamp(f.left, width);
    b.y0 = clamp(f.top, height);
    // Added in 64 bits, as left plus width can pass 32. With left -3, width 10 and a screen 5
    // wide, the box runs from 0 to 5; a frame wholly outside gets an empty box.
    b.x1 = clamp(int64_t{f.left} + f.width, width);
    b.y1 = clamp(int64_t{f.top} + f.height, height);
    return b;
}

void ScreenCompositor::Fill(const Box &b, const uint8_t *rgb, uint8_t alpha) {
    for (uint32_t y = b.y0; y < b.y1; ++y) {
        uint8_t *at = &screen_[(static_cast<size_t>(y) * width_ + b.x0) * 4];
        for (uint32_t x = b.x0; x < b.x1; ++x, at += 4) {
            std::memcpy(at, rgb, 3);
            at[3] = alpha;
        }
    }
}

void ScreenCompositor::Dispose() {
    if (undo_ == Undo::Fill) Fill(box_, fill_, fill_[3]);
    if (undo_ == Undo::Restore) {
        const size_t row = static_cast<size_t>(box_.x1 - box_.x0) * 4;
        for (uint32_t y = box_.y0; y < box_.y1; ++y) {
            std::memcpy(&screen_[(static_cast<size_t>(y) * width_ + box_.x0) * 4], &saved_[(y - box_.y0) * row], row);
        }
    }
    // Draw sets this only for disposals that undo something, so without the reset a frame of
    // disposal 0 or 1 would repeat the old undo.
    undo_ = Undo::None;
}

void ScreenCompositor::Draw(const CompositeFrame &f) {
    Dispose();
    const bool hasIndex = f.transparent && *f.transparent >= 0 && *f.transparent < 256;
    const uint8_t see = hasIndex ? static_cast<uint8_t>(*f.transparent) : 0;
    const bool first = first_;
    if (first) {
        seeThrough_ = hasIndex;
        Fill(Box{0, 0, width_, height_}, f.palette + 3 * see, hasIndex ? 0 : 255);
        first_ = false;
    }
    const Box box = Clip(width_, height_, f);
    // What this frame's disposal will undo, taken before it is drawn.
    box_ = box;
    if (f.disposal == 2) {
        undo_ = Undo::Fill;
        const uint8_t colour = hasIndex ? see : static_cast<uint8_t>(background_ & 0xFF);
        std::memcpy(fill_, f.palette + 3 * colour, 3);
        // See-through only if the first frame had an index too; otherwise the transparent index's
        // colour is filled in opaque.
        fill_[3] = hasIndex && seeThrough_ ? 0 : 255;
    } else if (f.disposal >= 3 && (!first || hasIndex)) {
        undo_ = Undo::Restore;
        const size_t row = static_cast<size_t>(box.x1 - box.x0) * 4;
        saved_.resize(row * (box.y1 - box.y0));
        for (uint32_t y = box.y0; y < box.y1; ++y) {
            std::memcpy(&saved_[(y - box.y0) * row], &screen_[(static_cast<size_t>(y) * width_ + box.x0) * 4], row);
        }
    }
    for (uint32_t y = box.y0; y < box.y1; ++y) {
        // Skips the rows and columns cut off by the screen's edge: with left -3, box.x0 is 0 and
        // reading starts at column 3.
        const uint8_t *in = f.indexes + static_cast<size_t>(y - (f.top)) * f.width + (box.x0 - f.left);
        uint8_t *at = &screen_[(static_cast<size_t>(y) * width_ + box.x0) * 4];
        for (uint32_t x = box.x0; x < box.x1; ++x, ++in, at += 4) {
            const bool clear = hasIndex && *in == see;
            // The first frame replaces the screen, its transparent pixels
            // included; a later one lets the screen show through them.
            if (clear && !first) continue;
            std::memcpy(at, f.palette + 3 * *in, 3);
            at[3] = clear ? 0 : 255;
        }
    }
}
