// The frames `kavgif edit` and `kavgif join` carry from their sources to
// the new file: each page's tags and LZW bytes as read, decoded and coded
// again only where an edit changes its pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/editplan.h"
#include "host/gifpages.h"
#include "host/hostdoc.h"
#include "pictures/pixelbudget.h"

struct EditFrame {
    PageData page;
    bool interlaced = false;
    const char *file = nullptr;  // its source, for what is said of it
    uint32_t number = 0;         // its page in that file
};

// A GIF read as the source of frames: its details, and any page on demand.
class GifSource {
public:
    explicit GifSource(const LoadedDriver &driver) : doc_(driver) {}
    // 0, or 1 after the reason was printed.
    int Open(const char *in);
    uint32_t FrameCount() const { return static_cast<uint32_t>(doc_.PageCount()); }
    // Its details; without a global colour table the background index
    // names nothing and viewers take 0: it says 0, as a copy does.
    const DocumentData &Details() const { return details_; }
    // What the driver found of a source that breaks or holds more images
    // than it indexes.
    StreamReport Stream() const { return doc_.Stream(); }
    // Page `number` (from 1) with its LZW bytes. 0, or 1 after the reason
    // was printed.
    int Read(uint32_t number, EditFrame &frame) const;

private:
    HostDocument doc_;
    const char *in_ = nullptr;
    DocumentData details_;
};

// The screen that holds every frame: the details' own, grown to each
// frame's far edges, as the writer grows it.
ScreenSize ScreenOf(const DocumentData &details, const std::vector<EditFrame> &frames);

// A frame's pixels as one index a pixel, decoded whole. 0, or 1 after the
// reason was printed (a damaged frame, which cannot be edited).
int DecodeFrame(const EditFrame &frame, IndexedFrame &pixels);

// Gives every frame the plan's crop, flip, rotation and resize, in that
// order; a frame whose size and pixels come out as they were keeps its LZW
// bytes (and its interlace), every other one is coded again, progressive.
// `screen` is the screen before and after. A frame is decoded only where
// it and what it may become fit the budget. 0, 1 after the reason was
// printed, 2 for a crop that misses the screen.
int EditGeometry(const EditPlan &plan, const PixelBudget &budget, std::vector<EditFrame> &frames, ScreenSize &screen);

// The frames as pages written through the driver as the new file `out`,
// `details` its document's: said on the report stream as done. 0, or 1
// after the reason was printed.
int WriteFrames(const LoadedDriver &driver, const char *out, std::vector<EditFrame> &frames,
                const DocumentData &details);
