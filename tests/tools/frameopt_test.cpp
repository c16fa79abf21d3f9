// The frames import makes small: whatever the level, the frames written
// decode and draw (as a viewer draws them) to the frames given, pixel for
// pixel, see-through where they are; the changed rectangle is what is
// written; a later frame takes the global table where that is smaller;
// what cannot be made right is refused in words.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lzw/lzw.h"
#include "pictures/composite.h"
#include "pictures/frameopt.h"

namespace {

// A frame as the screen is to show it: 0 see-through, else 0xFFRRGGBB.
std::vector<uint32_t> ShownOf(const ReducedFrame &frame) {
    std::vector<uint32_t> shown(frame.indexes.size());
    for (size_t k = 0; k < shown.size(); ++k) {
        const uint8_t index = frame.indexes[k];
        shown[k] = static_cast<int32_t>(index) == frame.transparent ? 0 : 0xFF000000u | frame.colours[index];
    }
    return shown;
}

// The bits of the table a frame is written with.
int BitsOfTable(const WrittenFrame &frame) {
    int bits = 1;
    while ((size_t{1} << bits) < frame.colours.size()) ++bits;
    return bits;
}

// The screens the written frames draw, one after each.
std::vector<std::vector<uint32_t>> Draw(uint32_t width, uint32_t height, const std::vector<WrittenFrame> &frames) {
    std::vector<std::vector<uint32_t>> screens;
    ScreenCompositor compositor(width, height, 0);
    for (const WrittenFrame &frame : frames) {
        EXPECT_LE(frame.colours.size(), size_t{1} << frame.bits);
        EXPECT_GE(frame.left, 0);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(static_cast<uint64_t>(frame.left) + frame.width, width);
        EXPECT_LE(static_cast<uint64_t>(frame.top) + frame.height, height);
        LzwPicture picture(LzwCodeSizeForBits(frame.bits), frame.width, frame.height, false);
        picture.Feed(frame.lzw.data(), frame.lzw.size());
        EXPECT_EQ(picture.Finish(), LzwStatus::Ok);
        // A frame on the global table is shown with the first frame's colours.
        EXPECT_TRUE(!frame.global || (&frame != &frames.front() && frame.colours.empty()));
        const std::vector<uint32_t> &colours = frame.global ? frames.front().colours : frame.colours;
        if (frame.global) {
            EXPECT_LE(frame.bits, BitsOfTable(frames.front()));
        }
        std::vector<uint8_t> palette(3 * 256, 0);
        for (size_t k = 0; k < colours.size(); ++k) {
            palette[3 * k] = static_cast<uint8_t>(colours[k] >> 16);
            palette[3 * k + 1] = static_cast<uint8_t>(colours[k] >> 8);
            palette[3 * k + 2] = static_cast<uint8_t>(colours[k]);
        }
        CompositeFrame drawn;
        drawn.left = frame.left;
        drawn.top = frame.top;
        drawn.width = frame.width;
        drawn.height = frame.height;
        drawn.indexes = picture.Pixels().data();
        drawn.palette = palette.data();
        if (frame.transparent >= 0) drawn.transparent = frame.transparent;
        drawn.disposal = frame.disposal;
        compositor.Draw(drawn);
        std::vector<uint32_t> screen(size_t{width} * height);
        const std::vector<uint8_t> &rgba = compositor.Rgba();
        for (size_t k = 0; k < screen.size(); ++k) {
            const uint8_t *p = &rgba[4 * k];
            screen[k] = p[3] == 0 ? 0 : (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
        screens.push_back(std::move(screen));
    }
    return screens;
}

std::vector<WrittenFrame> Optimize(uint32_t width, uint32_t height, int level, const std::vector<ReducedFrame> &frames) {
    FrameOptimizer optimizer(width, height, level);
    std::string reason;
    for (const ReducedFrame &frame : frames) EXPECT_TRUE(optimizer.Add(frame, reason)) << reason;
    std::vector<WrittenFrame> written;
    EXPECT_TRUE(optimizer.Finish(written, reason)) << reason;
    return written;
}

void ExpectShowsAsGiven(uint32_t width, uint32_t height, int level, const std::vector<ReducedFrame> &frames,
                        const std::string &what) {
    const std::vector<WrittenFrame> written = Optimize(width, height, level, frames);
    ASSERT_EQ(written.size(), frames.size()) << what;
    const auto screens = Draw(width, height, written);
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(screens[k], ShownOf(frames[k])) << what << ", level " << level << ": frame " << k + 1;
    }
}

// Animations of a few colours, each frame the one before with rectangles
// painted over, some of them see-through.
std::vector<ReducedFrame> RandomAnimation(std::mt19937 &random, uint32_t width, uint32_t height, bool seeThrough) {
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const size_t count = 2 + below(5);
    std::vector<ReducedFrame> frames;
    ReducedFrame frame;
    frame.colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    if (seeThrough) frame.transparent = 4;
    frame.indexes.assign(size_t{width} * height, 0);
    for (size_t k = 0; k < frame.indexes.size(); ++k) frame.indexes[k] = static_cast<uint8_t>(below(4));
    for (size_t f = 0; f < count; ++f) {
        const uint32_t paints = below(3);
        for (uint32_t p = 0; p < paints; ++p) {
            const uint32_t x0 = below(width), y0 = below(height);
            const uint32_t x1 = x0 + 1 + below(width - x0), y1 = y0 + 1 + below(height - y0);
            const auto index = static_cast<uint8_t>(below(seeThrough ? 5 : 4));
            for (uint32_t y = y0; y < y1; ++y) {
                for (uint32_t x = x0; x < x1; ++x) frame.indexes[size_t{y} * width + x] = index;
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

TEST(FrameOptimizer, EveryLevelShowsTheFramesGiven) {
    std::mt19937 random(20270103);
    for (int round = 0; round < 300; ++round) {
        const uint32_t width = 1 + static_cast<uint32_t>(random() % 17);
        const uint32_t height = 1 + static_cast<uint32_t>(random() % 13);
        const bool seeThrough = round % 2 == 1;
        const std::vector<ReducedFrame> frames = RandomAnimation(random, width, height, seeThrough);
        for (int level = 0; level <= OptimizeLevels; ++level) {
            ExpectShowsAsGiven(width, height, level, frames,
                               "round " + std::to_string(round) + (seeThrough ? " (see-through)" : ""));
        }
        if (HasFailure()) return;
    }
}

// A frame of one colour, with a box of another at (x, y) of size w x h.
ReducedFrame Boxed(uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t box) {
    ReducedFrame frame;
    frame.colours = {0x102030, 0xFF0000, 0x00FF00};
    frame.indexes.assign(size_t{width} * height, 0);
    for (uint32_t y = y0; y < y0 + h; ++y) {
        for (uint32_t x = x0; x < x0 + w; ++x) frame.indexes[size_t{y} * width + x] = box;
    }
    return frame;
}

TEST(FrameOptimizer, WritesTheChangedRectangle) {
    const std::vector<ReducedFrame> frames = {Boxed(40, 30, 0, 0, 0, 0, 1), Boxed(40, 30, 5, 6, 7, 3, 1),
                                              Boxed(40, 30, 5, 6, 7, 3, 1), Boxed(40, 30, 5, 6, 7, 3, 2)};
    struct Expect {
        int32_t left, top;
        uint32_t width, height;
    };
    const Expect expect[] = {{0, 0, 40, 30}, {5, 6, 7, 3}, {0, 0, 1, 1}, {5, 6, 7, 3}};
    for (int level = 1; level <= OptimizeLevels; ++level) {
        const std::vector<WrittenFrame> written = Optimize(40, 30, level, frames);
        ASSERT_EQ(written.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(written[k].left, expect[k].left) << "level " << level << " frame " << k + 1;
            EXPECT_EQ(written[k].top, expect[k].top) << "level " << level << " frame " << k + 1;
            EXPECT_EQ(written[k].width, expect[k].width) << "level " << level << " frame " << k + 1;
            EXPECT_EQ(written[k].height, expect[k].height) << "level " << level << " frame " << k + 1;
            EXPECT_EQ(written[k].disposal, 1) << "level " << level << " frame " << k + 1;
        }
    }
    for (const WrittenFrame &frame : Optimize(40, 30, 0, frames)) {
        EXPECT_EQ(frame.width, 40u);
        EXPECT_EQ(frame.height, 30u);
    }
}

// Two boxes far apart change; between them a wide stripe stays: the
// stripe as transparent pixels codes smaller than its noise.
TEST(FrameOptimizer, LeavesUnchangedPixelsTransparentWhereSmaller) {
    const uint32_t width = 64, height = 64;
    ReducedFrame first;
    first.colours = {0, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777};
    std::mt19937 random(7);
    first.indexes.resize(size_t{width} * height);
    for (uint8_t &index : first.indexes) index = static_cast<uint8_t>(random() % 8);
    ReducedFrame second = first;
    second.indexes[0] = static_cast<uint8_t>((second.indexes[0] + 1) % 8);
    second.indexes.back() = static_cast<uint8_t>((second.indexes.back() + 1) % 8);
    const std::vector<WrittenFrame> rectangle = Optimize(width, height, 1, {first, second});
    const std::vector<WrittenFrame> clear = Optimize(width, height, 2, {first, second});
    ASSERT_EQ(clear.size(), 2u);
    EXPECT_EQ(clear[1].width, width);
    EXPECT_EQ(clear[1].height, height);
    EXPECT_EQ(rectangle[1].transparent, -1);
    EXPECT_GE(clear[1].transparent, 0);
    EXPECT_LT(clear[1].lzw.size() * 4, rectangle[1].lzw.size());
    ExpectShowsAsGiven(width, height, 2, {first, second}, "noise");
}

// A later frame's own colour table holds only what its pixels use; the
// first frame keeps its colours as given, and so does every frame written
// whole.
TEST(FrameOptimizer, CutsALaterFramesColoursToThoseItUses) {
    ReducedFrame first;
    for (uint32_t k = 0; k < 200; ++k) first.colours.push_back(k * 0x010203u);
    first.indexes.resize(20 * 10);
    for (size_t k = 0; k < first.indexes.size(); ++k) first.indexes[k] = static_cast<uint8_t>(k % 200);
    ReducedFrame second = first;
    // A colour the first frame has not: the global table does not serve it.
    second.colours.push_back(0xFEDCBA);
    second.indexes[5] = 200;
    second.indexes[6] = 200;
    second.indexes[7] = 7;
    for (int level = 1; level <= OptimizeLevels; ++level) {
        const std::vector<WrittenFrame> written = Optimize(20, 10, level, {first, second});
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].colours, first.colours) << "level " << level;
        EXPECT_LE(written[1].bits, 2) << "level " << level;
        ExpectShowsAsGiven(20, 10, level, {first, second}, "cut colours");
    }
    const std::vector<WrittenFrame> whole = Optimize(20, 10, 0, {first, second});
    EXPECT_EQ(whole[1].colours, second.colours);
}

TEST(FrameOptimizer, TakesTheGlobalTableWhereSmaller) {
    // A first frame of 200 colours, each pixel its own; later frames change
    // rows of it.
    const uint32_t width = 40, height = 20;
    ReducedFrame first;
    for (uint32_t k = 0; k < 200; ++k) first.colours.push_back(k * 0x010203u);
    first.indexes.resize(size_t{width} * height);
    for (size_t k = 0; k < first.indexes.size(); ++k) first.indexes[k] = static_cast<uint8_t>(k * 7 % 200);
    const auto changed = [&](size_t rows, uint8_t shift) {
        ReducedFrame frame = first;
        for (size_t k = 0; k < rows * width; ++k) frame.indexes[k] = static_cast<uint8_t>((frame.indexes[k] + shift) % 200);
        return frame;
    };
    struct Case {
        const char *what;
        ReducedFrame second;
        bool global;
    };
    ReducedFrame recoloured = changed(10, 3);
    recoloured.colours[5] = 0xABCDEF;  // an entry its pixels use, another colour
    ReducedFrame unusedEntry = changed(10, 3);
    unusedEntry.colours.resize(220, 0x123456);  // entries past the first frame's, unused
    ReducedFrame few = first;
    few.indexes[3] = 150;
    const Case cases[] = {
        {"many of the first frame's colours", changed(10, 3), true},
        {"entries past the first frame's that no pixel uses", unusedEntry, true},
        {"an entry of another colour", recoloured, false},
        {"a pixel changed: no table beats a cut one", few, true},
    };
    for (const Case &c : cases) {
        for (int level = 1; level <= OptimizeLevels; ++level) {
            const std::vector<WrittenFrame> written = Optimize(width, height, level, {first, c.second});
            ASSERT_EQ(written.size(), 2u) << c.what;
            EXPECT_FALSE(written[0].global);
            EXPECT_EQ(written[0].colours, first.colours);
            EXPECT_EQ(written[1].global, c.global) << c.what << ", level " << level;
            ExpectShowsAsGiven(width, height, level, {first, c.second}, c.what);
        }
        // Whole frames keep a table each.
        EXPECT_FALSE(Optimize(width, height, 0, {first, c.second})[1].global) << c.what;
    }
}

// Two scenes of many colours each, with no colour in common: the reducer
// gives each its own palette, the first scene's is the global table, and
// the second scene's frames carry theirs; every frame decodes to what it
// was mapped to.
TEST(FrameOptimizer, ScenesOfTheirOwnColoursShowAsMapped) {
    const uint32_t width = 64, height = 48;
    const auto scene = [&](uint32_t shift, int which) {
        RgbaImage image;
        image.width = width;
        image.height = height;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t u = (x + shift) % width;
                // Blues and greens, then reds: 3072 colours each, none shared.
                const uint8_t rgb[3] = {static_cast<uint8_t>(which == 0 ? 0 : 128 + 2 * u),
                                        static_cast<uint8_t>(which == 0 ? 4 * u : y),
                                        static_cast<uint8_t>(which == 0 ? 128 + 2 * y : 0)};
                image.rgba.insert(image.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
            }
        }
        return image;
    };
    const std::vector<RgbaImage> frames = {scene(0, 0), scene(1, 0), scene(2, 0), scene(0, 1), scene(3, 1)};
    ColourReducer reducer;
    for (const RgbaImage &frame : frames) reducer.Survey(frame);
    reducer.Plan();
    std::vector<ReducedFrame> mapped;
    for (const RgbaImage &frame : frames) {
        ReducedFrame out;
        std::string reason;
        ASSERT_TRUE(reducer.Map(frame, out, reason)) << reason;
        mapped.push_back(out);
    }
    EXPECT_EQ(mapped[1].colours, mapped[0].colours);
    EXPECT_EQ(mapped[2].colours, mapped[0].colours);
    EXPECT_EQ(mapped[4].colours, mapped[3].colours);
    EXPECT_NE(mapped[3].colours, mapped[0].colours);
    EXPECT_FALSE(mapped[3].shared);
    for (int level = 1; level <= OptimizeLevels; ++level) {
        const std::vector<WrittenFrame> written = Optimize(width, height, level, mapped);
        ASSERT_EQ(written.size(), 5u);
        EXPECT_TRUE(written[1].global && written[2].global) << "level " << level;
        EXPECT_FALSE(written[3].global || written[4].global) << "level " << level;
        EXPECT_GT(written[3].colours.size(), 128u) << "level " << level;
        ExpectShowsAsGiven(width, height, level, mapped, "two scenes");
    }
}

// Pixels shown opaque that are to be see-through again: the frame before
// is disposed of, its rectangle grown to reach them, and the first frame
// is given a transparent index, as a viewer shows see-through pixels only
// where the first frame has one.
TEST(FrameOptimizer, DisposesOfAFrameWhosePixelsTurnSeeThrough) {
    ReducedFrame opaque = Boxed(10, 8, 0, 0, 0, 0, 0);
    ReducedFrame box = Boxed(10, 8, 1, 1, 2, 2, 1);
    ReducedFrame holes = box;
    holes.colours.push_back(0);
    holes.transparent = 3;
    holes.indexes[9 + 7 * 10] = 3;  // the far corner, outside box's changes
    holes.indexes[1 + 1 * 10] = 3;
    for (int level = 0; level <= OptimizeLevels; ++level) {
        const std::vector<WrittenFrame> written = Optimize(10, 8, level, {opaque, box, holes});
        ASSERT_EQ(written.size(), 3u);
        EXPECT_GE(written[0].transparent, 0) << "level " << level;
        EXPECT_EQ(written[0].disposal, 1) << "level " << level;
        EXPECT_EQ(written[1].disposal, 2) << "level " << level;
        EXPECT_EQ(written[2].disposal, 1) << "level " << level;
        ExpectShowsAsGiven(10, 8, level, {opaque, box, holes}, "holes");
    }
}

TEST(FrameOptimizer, RefusesWhatCannotShowAsGiven) {
    // 256 opaque colours leave no index to be transparent.
    ReducedFrame full;
    for (uint32_t k = 0; k < 256; ++k) full.colours.push_back(k * 0x010101u);
    full.indexes.resize(256);
    for (size_t k = 0; k < 256; ++k) full.indexes[k] = static_cast<uint8_t>(k);
    ReducedFrame clear;
    clear.colours = {0};
    clear.transparent = 0;
    clear.indexes.assign(256, 0);
    FrameOptimizer optimizer(16, 16, 2);
    std::string reason;
    ASSERT_TRUE(optimizer.Add(full, reason)) << reason;
    EXPECT_FALSE(optimizer.Add(clear, reason));
    EXPECT_NE(reason.find("all 256 colours"), std::string::npos) << reason;

    // Indexes past the colours, or a frame of another size.
    struct Bad {
        const char *what;
        ReducedFrame frame;
    };
    ReducedFrame past = Boxed(4, 4, 0, 0, 1, 1, 1);
    past.indexes[3] = 3;
    ReducedFrame small = Boxed(3, 4, 0, 0, 1, 1, 1);
    ReducedFrame none = Boxed(4, 4, 0, 0, 0, 0, 0);
    none.colours.clear();
    for (const Bad &bad : {Bad{"an index past the colours", past}, Bad{"another size", small},
                           Bad{"no colours", none}}) {
        FrameOptimizer four(4, 4, 2);
        reason.clear();
        EXPECT_FALSE(four.Add(bad.frame, reason)) << bad.what;
        EXPECT_FALSE(reason.empty()) << bad.what;
    }
    FrameOptimizer nothing(4, 4, 2);
    std::vector<WrittenFrame> written;
    EXPECT_FALSE(nothing.Finish(written, reason));
}

}  // namespace
