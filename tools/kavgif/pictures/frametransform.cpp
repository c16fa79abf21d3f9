#include "pictures/frametransform.h"

#include <algorithm>
#include <cstddef>

namespace {

// The frame's pixels rebuilt as `width` x `height`, each taken from the old
// frame at source(x, y) (a row-major offset).
template <class Source>
void Rebuild(IndexedFrame &frame, uint32_t width, uint32_t height, Source source) {
    std::vector<uint8_t> out(size_t{width} * height);
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) out[at++] = frame.indexes[source(x, y)];
    }
    frame.indexes.swap(out);
    frame.width = width;
    frame.height = height;
}

// The span [start, start + length) of an axis scaled from `from` to `to`
// pixels: the new pixels whose centres fall in it, at least one.
void ScaleSpan(int64_t start, uint32_t length, uint32_t from, uint32_t to, int64_t &newStart, uint32_t &newLength) {
    // Pixel n's centre (n + 1/2) * from / to lies in the span when
    // start <= that < start + length.
    auto firstAtOrPast = [&](int64_t edge) {
        // The least n with (2n + 1) * from >= 2 * edge * to.
        const int64_t num = 2 * edge * to - from;
        const int64_t den = 2 * int64_t{from};
        return num <= 0 ? int64_t{0} : (num + den - 1) / den;
    };
    int64_t a = firstAtOrPast(start), b = firstAtOrPast(start + length);
    a = std::min<int64_t>(a, to - 1);
    b = std::min<int64_t>(std::max(b, a + 1), to);
    newStart = a;
    newLength = static_cast<uint32_t>(b - a);
}

// The old pixel (from 0 to length - 1 in the span at `start`) whose place
// holds the centre of the new pixel n.
uint32_t Nearest(int64_t n, int64_t start, uint32_t length, uint32_t from, uint32_t to) {
    const int64_t at = ((2 * n + 1) * from) / (2 * int64_t{to}) - start;
    return static_cast<uint32_t>(std::clamp<int64_t>(at, 0, int64_t{length} - 1));
}

}  // namespace

bool CropFrame(IndexedFrame &frame, const CropBox &box) {
    const int64_t x0 = std::max<int64_t>(frame.left, box.x);
    const int64_t y0 = std::max<int64_t>(frame.top, box.y);
    const int64_t x1 = std::min<int64_t>(frame.left + frame.width, int64_t{box.x} + box.width);
    const int64_t y1 = std::min<int64_t>(frame.top + frame.height, int64_t{box.y} + box.height);
    if (x1 <= x0 || y1 <= y0) return false;
    const size_t dx = static_cast<size_t>(x0 - frame.left), dy = static_cast<size_t>(y0 - frame.top);
    const size_t stride = frame.width;
    Rebuild(frame, static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0),
            [&](uint32_t x, uint32_t y) { return (dy + y) * stride + dx + x; });
    frame.left = x0 - box.x;
    frame.top = y0 - box.y;
    return true;
}

void FlipFrame(IndexedFrame &frame, bool horizontal, ScreenSize screen) {
    const size_t w = frame.width, h = frame.height;
    if (horizontal) {
        Rebuild(frame, frame.width, frame.height, [&](uint32_t x, uint32_t y) { return y * w + (w - 1 - x); });
        frame.left = int64_t{screen.width} - frame.left - frame.width;
    } else {
        Rebuild(frame, frame.width, frame.height, [&](uint32_t x, uint32_t y) { return (h - 1 - y) * w + x; });
        frame.top = int64_t{screen.height} - frame.top - frame.height;
    }
}

void RotateFrame(IndexedFrame &frame, int degrees, ScreenSize screen) {
    const size_t w = frame.width, h = frame.height;
    const int64_t left = frame.left, top = frame.top;
    if (degrees == 180) {
        Rebuild(frame, frame.width, frame.height,
                [&](uint32_t x, uint32_t y) { return (h - 1 - y) * w + (w - 1 - x); });
        frame.left = int64_t{screen.width} - left - frame.width;
        frame.top = int64_t{screen.height} - top - frame.height;
    } else if (degrees == 90) {
        // The old column x becomes row x; the old bottom row the left column.
        Rebuild(frame, frame.height, frame.width, [&](uint32_t x, uint32_t y) { return (h - 1 - x) * w + y; });
        frame.left = int64_t{screen.height} - top - static_cast<int64_t>(h);
        frame.top = left;
    } else if (degrees == 270) {
        Rebuild(frame, frame.height, frame.width, [&](uint32_t x, uint32_t y) { return x * w + (w - 1 - y); });
        frame.left = top;
        frame.top = int64_t{screen.width} - left - static_cast<int64_t>(w);
    }
}

void ResizeFrame(IndexedFrame &frame, ScreenSize from, ScreenSize to) {
    int64_t left = 0, top = 0;
    uint32_t width = 0, height = 0;
    ScaleSpan(frame.left, frame.width, from.width, to.width, left, width);
    ScaleSpan(frame.top, frame.height, from.height, to.height, top, height);
    std::vector<uint32_t> columns(width);
    for (uint32_t x = 0; x < width; ++x) columns[x] = Nearest(left + x, frame.left, frame.width, from.width, to.width);
    std::vector<size_t> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = size_t{Nearest(top + y, frame.top, frame.height, from.height, to.height)} * frame.width;
    }
    Rebuild(frame, width, height, [&](uint32_t x, uint32_t y) { return rows[y] + columns[x]; });
    frame.left = left;
    frame.top = top;
}
