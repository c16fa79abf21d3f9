// The geometric edits of an animation's frames, each frame as its colour
// indexes at its place on the logical screen: indexes are moved, never
// mixed, so the palette and every index stay exactly what they were.
#pragma once

#include <cstdint>
#include <vector>

struct IndexedFrame {
    int64_t left = 0;  // where the frame sits on the screen
    int64_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indexes;  // width x height, rows top to bottom
};

struct ScreenSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct CropBox {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Keeps the part of the frame inside the box, placed as the box's corner
// were the screen's. False, the frame left as it was, when none of it is
// inside.
bool CropFrame(IndexedFrame &frame, const CropBox &box);

// Mirrors the frame on a screen of that size, left to right (horizontal)
// or top to bottom, its place mirrored with it.
void FlipFrame(IndexedFrame &frame, bool horizontal, ScreenSize screen);

// Turns the frame clockwise by 90, 180 or 270 degrees on a screen of that
// size (before the turn); a quarter turn swaps the screen's sides.
void RotateFrame(IndexedFrame &frame, int degrees, ScreenSize screen);

// Scales the frame from a screen of `from` to one of `to` (neither empty),
// each new pixel the index of the old one nearest to its centre. Its place
// scales with it; a frame keeps at least one pixel each way.
void ResizeFrame(IndexedFrame &frame, ScreenSize from, ScreenSize to);
