// The colour reducer: frames of few colours keep them exactly; frames of
// many get at most 256 that stay near every pixel, whatever the dithering;
// opacity below the threshold is the transparent index; the frames of an
// animation share one palette, a still part keeps its indexes from frame
// to frame, and a frame unlike the surveyed ones gets its own; frames
// whose buffers are short are refused; threads change nothing; cuts to
// another scene are found, and each scene gets a palette of its own; a
// palette has no more entries than serve its colours unseeably well; a
// palette is cut where that leaves the least error; a far colour's error
// reaches its neighbours bounded; an unseeably close palette dithers no
// small errors into grain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/workerpool.h"
#include "pictures/colourreduce.h"
#include "pictures/palettechoice.h"
#include "pictures/palettesize.h"
#include "pictures/scenes.h"

namespace {

RgbaImage Image(uint32_t width, uint32_t height, uint32_t (*colour)(uint32_t x, uint32_t y), uint8_t alpha = 255) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t rgb = colour(x, y);
            image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                                 static_cast<uint8_t>(rgb), alpha});
        }
    }
    return image;
}

// 4096 colours: red across, green down, blue by both.
uint32_t Gradient(uint32_t x, uint32_t y) { return (x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2); }
uint32_t RedGradient(uint32_t x, uint32_t y) { return (128 + x * 2) << 16 | (y / 8) << 8 | (x / 8); }

uint32_t RgbAt(const RgbaImage &image, size_t k) {
    return uint32_t{image.rgba[4 * k]} << 16 | uint32_t{image.rgba[4 * k + 1]} << 8 | image.rgba[4 * k + 2];
}

// The mean difference of a sample between the frame and what it was mapped to.
double MeanError(const RgbaImage &image, const ReducedFrame &frame) {
    double sum = 0;
    for (size_t k = 0; k < frame.indexes.size(); ++k) {
        const uint32_t got = frame.colours.at(frame.indexes[k]), want = RgbAt(image, k);
        for (int shift = 0; shift <= 16; shift += 8)
            sum += std::abs(static_cast<int>((got >> shift) & 0xff) - static_cast<int>((want >> shift) & 0xff));
    }
    return sum / (3.0 * static_cast<double>(frame.indexes.size()));
}

ReducedFrame Reduce(const std::vector<RgbaImage> &frames, const ReduceOptions &options, size_t which = 0,
                    std::vector<ReducedFrame> *all = nullptr) {
    ColourReducer reducer(options);
    for (const RgbaImage &frame : frames) reducer.Survey(frame);
    reducer.Plan();
    ReducedFrame chosen;
    for (size_t k = 0; k < frames.size(); ++k) {
        ReducedFrame out;
        std::string reason;
        EXPECT_TRUE(reducer.Map(frames[k], out, reason)) << reason;
        if (all) all->push_back(out);
        if (k == which) chosen = out;
    }
    return chosen;
}

TEST(ColourReduce, FewColoursStayExactInTheOrderTheyCome) {
    const RgbaImage image = Image(7, 5, [](uint32_t x, uint32_t y) { return ((x + 2 * y) % 6) * 0x102030u + 5; });
    ColourReducer reducer;
    reducer.Survey(image);
    reducer.Plan();
    EXPECT_TRUE(reducer.Exact());
    ReducedFrame out;
    std::string reason;
    ASSERT_TRUE(reducer.Map(image, out, reason)) << reason;
    const std::vector<uint32_t> first = {5, 0x102035, 0x204065, 0x306095, 0x4080c5, 0x50a0f5};
    EXPECT_EQ(out.colours, first);
    EXPECT_EQ(out.transparent, -1);
    EXPECT_TRUE(out.shared);
    ASSERT_EQ(out.indexes.size(), 35u);
    for (size_t k = 0; k < 35; ++k) EXPECT_EQ(out.colours[out.indexes[k]], RgbAt(image, k)) << k;
}

TEST(ColourReduce, ManyColoursComeNearWithEveryDither) {
    const RgbaImage image = Image(64, 64, Gradient);
    for (const Dither dither : {Dither::None, Dither::Ordered, Dither::Diffuse}) {
        ReduceOptions options;
        options.dither = dither;
        const ReducedFrame out = Reduce({image}, options);
        ASSERT_LE(out.colours.size(), 256u);
        ASSERT_GE(out.colours.size(), 200u) << "the palette leaves entries unused";
        ASSERT_EQ(out.indexes.size(), 64u * 64);
        for (const uint8_t index : out.indexes) ASSERT_LT(index, out.colours.size());
        EXPECT_EQ(out.transparent, -1);
        // 4096 colours on a 16 x 16 x 16 grid over 256 entries: about 8
        // steps apart; the mapping keeps within a few of them on average.
        EXPECT_LT(MeanError(image, out), dither == Dither::None ? 4.0 : 6.0) << static_cast<int>(dither);
    }
}

TEST(ColourReduce, UnditheredPixelsTakeTheNearestEntry) {
    const RgbaImage image = Image(64, 64, Gradient);
    ReduceOptions options;
    options.dither = Dither::None;
    const ReducedFrame out = Reduce({image}, options);
    for (size_t k = 0; k < out.indexes.size(); k += 7) {
        const Lab want = SrgbPoint(RgbAt(image, k));
        const float got = Distance2(SrgbPoint(out.colours[out.indexes[k]]), want);
        for (const uint32_t entry : out.colours) ASSERT_LE(got, Distance2(SrgbPoint(entry), want) + 1e-3f) << k;
    }
}

TEST(ColourReduce, OpacityBelowTheThresholdIsTheTransparentIndex) {
    // Opacity by column: 0, 1, 127, 128, 200, 255, then gradient colours.
    RgbaImage image = Image(60, 20, Gradient);
    const uint8_t alphas[] = {0, 1, 127, 128, 200, 255};
    for (size_t k = 0; k < 60 * 20; ++k) image.rgba[4 * k + 3] = alphas[(k % 60) % 6];
    for (const int threshold : {128, 201}) {
        ReduceOptions options;
        options.alphaThreshold = static_cast<uint8_t>(threshold);
        const ReducedFrame out = Reduce({image}, options);
        ASSERT_GE(out.transparent, 0);
        EXPECT_EQ(static_cast<size_t>(out.transparent), out.colours.size() - 1) << "the transparent entry is last";
        ASSERT_LE(out.colours.size(), 256u);
        for (size_t k = 0; k < out.indexes.size(); ++k) {
            const bool clear = alphas[(k % 60) % 6] < threshold;
            EXPECT_EQ(out.indexes[k] == out.transparent, clear) << "pixel " << k << ", threshold " << threshold;
        }
    }
    // Opaque frames of few colours but a clear pixel: exact, and a slot for it.
    RgbaImage few = Image(4, 1, [](uint32_t x, uint32_t) { return x * 0x111111u; });
    few.rgba[3] = 0;
    const ReducedFrame out = Reduce({few}, {});
    EXPECT_EQ(out.colours, (std::vector<uint32_t>{0x111111, 0x222222, 0x333333, 0}));
    EXPECT_EQ(out.transparent, 3);
    EXPECT_EQ(out.indexes, (std::vector<uint8_t>{3, 0, 1, 2}));
}

TEST(ColourReduce, AnimationSharesOnePaletteAndStillPartsKeepTheirIndexes) {
    for (const Dither dither : {Dither::Diffuse, Dither::Ordered, Dither::None}) {
        std::vector<RgbaImage> frames(3, Image(64, 64, Gradient));
        // A square that moves; the rest of each frame is still.
        for (size_t f = 1; f < 3; ++f) {
            for (uint32_t y = 10; y < 20; ++y) {
                for (uint32_t x = 10 * f; x < 10 * f + 10; ++x) {
                    uint8_t *p = &frames[f].rgba[4 * (size_t{y} * 64 + x)];
                    p[0] = 255, p[1] = 255, p[2] = 255;
                }
            }
        }
        ReduceOptions options;
        options.dither = dither;
        std::vector<ReducedFrame> out;
        Reduce(frames, options, 0, &out);
        ASSERT_EQ(out.size(), 3u);
        for (size_t f = 0; f < 3; ++f) {
            EXPECT_TRUE(out[f].shared) << f;
            EXPECT_EQ(out[f].colours, out[0].colours) << f;
        }
        // Below the square's rows nothing changed: no pixel there may change
        // its index (error diffusion would carry a change down and on).
        for (size_t k = 64 * 21; k < 64 * 64; ++k) {
            ASSERT_EQ(out[1].indexes[k], out[0].indexes[k]) << "frame 2, pixel " << k << ", dither " << static_cast<int>(dither);
            ASSERT_EQ(out[2].indexes[k], out[1].indexes[k]) << "frame 3, pixel " << k << ", dither " << static_cast<int>(dither);
        }
    }
}

TEST(ColourReduce, AFrameUnlikeTheSurveyedOnesGetsItsOwnPalette) {
    const RgbaImage blue = Image(64, 64, Gradient), red = Image(64, 64, RedGradient);
    ColourReducer reducer;
    reducer.Survey(blue);
    reducer.Plan();
    ReducedFrame mine, theirs;
    std::string reason;
    ASSERT_TRUE(reducer.Map(blue, mine, reason)) << reason;
    ASSERT_TRUE(reducer.Map(red, theirs, reason)) << reason;
    EXPECT_TRUE(mine.shared);
    EXPECT_FALSE(theirs.shared);
    EXPECT_NE(theirs.colours, mine.colours);
    EXPECT_LT(MeanError(red, theirs), 4.0);
}

TEST(ColourReduce, CutsBetweenScenesAreFound) {
    const RgbaImage blue = Image(64, 64, Gradient), red = Image(64, 64, RedGradient);
    const auto shifted = [](uint32_t by) {
        RgbaImage image = Image(64, 64, Gradient);
        std::rotate(image.rgba.begin(), image.rgba.begin() + 4 * by, image.rgba.end());
        return image;
    };
    struct Case {
        const char *what;
        std::vector<RgbaImage> frames;
        std::vector<size_t> starts;
    };
    const Case cases[] = {
        {"one scene that moves", {shifted(0), shifted(1), shifted(2), shifted(3)}, {0}},
        {"cuts there and back", {blue, blue, red, red, red, blue}, {0, 2, 5}},
        {"a cut at every frame", {red, blue, red}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SceneSurvey survey(128);
        for (const RgbaImage &frame : c.frames) survey.Add(frame.rgba.data(), frame.rgba.size() / 4);
        const std::vector<Scene> &scenes = survey.Finish();
        std::vector<size_t> starts;
        size_t frames = 0;
        for (const Scene &scene : scenes) {
            starts.push_back(scene.firstFrame);
            frames += scene.frames;
            EXPECT_FALSE(scene.sample.empty()) << c.what;
            // A palette only where there are scenes to tell apart; each
            // within the 8 steps of the blue grid's 4096 colours over 256.
            EXPECT_EQ(scene.palette.empty(), scenes.size() == 1) << c.what;
            EXPECT_LE(scene.palette.size(), 256u) << c.what;
            if (!scene.palette.empty()) {
                EXPECT_LT(scene.paletteError, 64.0) << c.what;
            }
        }
        // The next scene's palette, of other colours, is far from this one's pixels.
        for (size_t k = 0; k + 1 < scenes.size(); ++k) {
            EXPECT_GT(::MeanError(scenes[k].sample, scenes[k + 1].palette), 10 * scenes[k].paletteError) << c.what;
        }
        EXPECT_EQ(starts, c.starts) << c.what;
        EXPECT_EQ(frames, c.frames.size()) << c.what;
    }
    // The distance of the coarse spreads of colour.
    const std::vector<uint32_t> one = {4, 0, 0, 4}, other = {0, 2, 2, 0};
    EXPECT_DOUBLE_EQ(SceneSurvey::Distance(one, 8, one, 8), 0.0);
    EXPECT_DOUBLE_EQ(SceneSurvey::Distance(one, 8, other, 4), 1.0);
    EXPECT_DOUBLE_EQ(SceneSurvey::Distance(one, 8, {4, 4, 0, 0}, 8), 0.5);
}

TEST(ColourReduce, AScenePaletteServesItsFramesAndStillPartsKeepTheirIndexes) {
    const RgbaImage blue = Image(64, 64, Gradient), red = Image(64, 64, RedGradient);
    RgbaImage redMoved = red;
    for (size_t k = 0; k < 64 * 4; ++k) redMoved.rgba[4 * k] = 255;  // its top rows changed
    std::vector<ReducedFrame> out;
    Reduce({blue, blue, red, redMoved}, {}, 0, &out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].colours, out[0].colours);
    EXPECT_EQ(out[3].colours, out[2].colours);
    EXPECT_NE(out[2].colours, out[0].colours);
    // Each scene's own palette serves it as a frame's own would.
    EXPECT_LT(MeanError(blue, out[0]), 6.0);
    EXPECT_LT(MeanError(red, out[2]), 6.0);
    for (size_t k = 64 * 5; k < 64 * 64; ++k) ASSERT_EQ(out[3].indexes[k], out[2].indexes[k]) << "pixel " << k;
}

TEST(ColourReduce, APaletteTakesTheFewestEntriesThatServeUnseeably) {
    // 150 colours, each with a rare one 4 steps off it (an edge's), and
    // 4096 far apart.
    ColourHistogram close, spread;
    for (uint32_t k = 0; k < 150; ++k) {
        const uint32_t rgb = (k * 37 % 64 * 4) << 16 | (k * 11 % 64 * 4) << 8 | (k * 5 % 60 * 4);
        close.Add(rgb, 1000);
        close.Add(rgb + 4, 1);
    }
    ASSERT_EQ(close.Colours().size(), 300u);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) spread.Add(Gradient(x, y));
    }
    double error = 0;
    const std::vector<uint32_t> few = ChooseFewestEntries(close.Colours(), 255, error);
    EXPECT_LE(few.size(), 160u) << "the rare colours take entries of their own";
    EXPECT_GE(few.size(), 150u) << "two of the common colours share an entry";
    EXPECT_LE(error, UnseenError);
    double all = 0;
    const std::vector<uint32_t> many = ChooseFewestEntries(spread.Colours(), 256, all);
    double plain = 0;
    EXPECT_EQ(many, ChoosePalette(spread.Colours(), 256, plain)) << "colours that need every entry keep them";
    EXPECT_EQ(all, plain);
}

TEST(ColourReduce, ShortBuffersAreRefusedAndTheRestGoesOn) {
    RgbaImage image = Image(8, 8, Gradient);
    RgbaImage shortOne = image;
    shortOne.rgba.resize(4 * 63);
    RgbaImage huge;
    huge.width = 65536;
    huge.height = 65536;
    huge.rgba.resize(16);
    ColourReducer reducer;
    reducer.Survey(shortOne);
    reducer.Survey(huge);
    reducer.Survey(image);
    reducer.Plan();
    ReducedFrame out;
    std::string reason;
    EXPECT_FALSE(reducer.Map(shortOne, out, reason));
    EXPECT_NE(reason.find("fewer than its size"), std::string::npos) << reason;
    EXPECT_FALSE(reducer.Map(huge, out, reason));
    ASSERT_TRUE(reducer.Map(image, out, reason)) << reason;
    EXPECT_EQ(out.indexes.size(), 64u);
    RgbaImage empty;
    ASSERT_TRUE(reducer.Map(empty, out, reason)) << reason;
    EXPECT_TRUE(out.indexes.empty());
    EXPECT_FALSE(out.colours.empty());
}

TEST(ColourReduce, ThreadsChangeNothing) {
    const RgbaImage image = Image(50, 300, Gradient);
    ReduceOptions one, many;
    one.threads = 1;
    many.threads = 4;
    for (const Dither dither : {Dither::Diffuse, Dither::Ordered}) {
        one.dither = many.dither = dither;
        const ReducedFrame a = Reduce({image}, one), b = Reduce({image}, many);
        EXPECT_EQ(a.colours, b.colours);
        EXPECT_EQ(a.indexes, b.indexes);
    }
}

// Colours enough that the palette's work is shared out on a pool: the
// palette and its error are those chosen on the calling thread alone.
TEST(ColourReduce, APoolChangesNoPalette) {
    ColourHistogram histogram;
    for (uint32_t r = 0; r < 256; r += 8) {
        for (uint32_t g = 0; g < 256; g += 8) {
            for (uint32_t b = 0; b < 256; b += 16) histogram.Add(r << 16 | g << 8 | b, 1 + (r * 7 + g * 3 + b) % 13);
        }
    }
    const std::vector<ColourHistogram::Weighted> colours = histogram.Colours();
    ASSERT_GE(colours.size(), 16384u);
    WorkerPool pool(4);
    for (const size_t most : {size_t{2}, size_t{256}}) {
        double alone = 0, shared = 0;
        const std::vector<uint32_t> a = ChoosePalette(colours, most, alone);
        const std::vector<uint32_t> b = ChoosePalette(colours, most, shared, &pool);
        EXPECT_EQ(a, b) << most;
        EXPECT_EQ(alone, shared) << most;
        EXPECT_EQ(a.size(), most);
    }
}

// A palette of two for a large cluster of near greys and one far red: the
// cut that leaves the least error gives the red an entry of its own; a cut
// at the median of the weight would split the greys and leave the red to
// share.
TEST(ColourReduce, ThePaletteCutsWhereThatLeavesTheLeastError) {
    std::vector<ColourHistogram::Weighted> colours;
    for (uint32_t v = 0x70; v <= 0x90; v += 2) {
        const uint32_t rgb = v << 16 | v << 8 | v;
        colours.push_back({SrgbPoint(rgb), 1000, rgb});
    }
    colours.push_back({SrgbPoint(0xff0000u), 300, 0xff0000u});
    double meanError = 0;
    const std::vector<uint32_t> palette = ChoosePalette(colours, 2, meanError);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_NE(std::find(palette.begin(), palette.end(), 0xff0000u), palette.end())
        << std::hex << palette[0] << " " << palette[1];
    // The greys then share the other: about the spread of the greys.
    EXPECT_LT(meanError, 3 * 16.0 * 16.0);
}

// One pixel of a colour far past the surveyed ones, in a frame their
// palette otherwise serves: its error is not passed on whole, or the
// pixels after it take on a colour far from their own.
TEST(ColourReduce, AFarColourDoesNotSmearIntoItsNeighbours) {
    const RgbaImage plain =
        Image(128, 128, [](uint32_t x, uint32_t y) { return (64 + x / 2) << 16 | (64 + y / 2) << 8 | 128; });
    RgbaImage spot = plain;
    spot.rgba[4 * (64 * 128 + 20)] = 255;  // red far past the 64 to 127 of the rest
    ColourReducer reducer;
    reducer.Survey(plain);
    reducer.Plan();
    ReducedFrame out;
    std::string reason;
    ASSERT_TRUE(reducer.Map(spot, out, reason)) << reason;
    ASSERT_TRUE(out.shared) << "the far colour should be mapped to the surveyed palette";
    double worst = 0;
    for (const size_t k : {64 * 128 + 21, 64 * 128 + 22, 65 * 128 + 19, 65 * 128 + 20, 65 * 128 + 21}) {
        worst = std::max(worst, std::sqrt(static_cast<double>(
                                    Distance2(SrgbPoint(out.colours.at(out.indexes[k])), SrgbPoint(RgbAt(spot, k))))));
    }
    EXPECT_LT(worst, 35.0) << "a neighbour of the far colour is that far from its own";
}

// A palette that serves its colours unseeably, as a logo's soft edges are:
// its entries may lie a step apart, and a pixel a step off the nearest is
// mapped to it undithered, not dithered into grain of its neighbours.
TEST(ColourReduce, AnUnseeablyClosePaletteKeepsSmallErrorsBack) {
    constexpr uint32_t A = 0x434040, C = 0x444040, D = 0x434440, V = 0x434140;  // V is a step off A
    const RgbaImage image = Image(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
        if (y < 32) return x >= 8 && x < 24 && y >= 8 && y < 24 ? V : A;
        if (y < 64) return C;
        if (y < 72) return D;
        // Far colours in cells, each cell with three rare ones close to its own.
        const uint32_t cell = ((y - 72) / 8 * 16 + x / 8) % 100;
        const uint32_t base =
            (0x80 + 16 * (cell % 8)) << 16 | (0x80 + 16 * (cell / 8 % 8)) << 8 | (0x80 + 32 * (cell / 64));
        const uint32_t at = y % 8 * 8 + x % 8;
        return at == 0 ? base + 1 : at == 1 ? base + 2 : at == 2 ? base + 0x10000 : base;
    });
    ReduceOptions options;
    options.dither = Dither::Diffuse;
    const ReducedFrame out = Reduce({image}, options);
    ASSERT_LT(out.colours.size(), 200u) << "the palette should take fewer entries than it could";
    for (const uint32_t entry : {A, C, D}) {
        ASSERT_NE(std::find(out.colours.begin(), out.colours.end(), entry), out.colours.end()) << std::hex << entry;
    }
    size_t off = 0;
    for (uint32_t y = 8; y < 24; ++y) {
        for (uint32_t x = 8; x < 24; ++x) off += out.colours.at(out.indexes[y * 128 + x]) != A;
    }
    EXPECT_EQ(off, 0u) << "pixels a step off their entry were dithered to others";
}

TEST(ColourReduce, RootsOfItsOwn) {
    for (const double x : {0.0, 1e-300, 1e-9, 0.0081, 0.5, 1.0, 2.0, 4.0, 195075.0, 1e30, 1e300}) {
        EXPECT_NEAR(SquareRoot(x), std::sqrt(x), 1e-14 * std::sqrt(x) + 1e-300) << x;
        EXPECT_NEAR(CubeRoot(x), std::cbrt(x), 1e-14 * std::cbrt(x) + 1e-300) << x;
    }
    EXPECT_EQ(SquareRoot(-1), 0);
    EXPECT_EQ(CubeRoot(-1), 0);
}

TEST(ColourReduce, ColourSpaces) {
    const Lab white = LabOfRgb(0xffffff), black = LabOfRgb(0);
    EXPECT_NEAR(white.L, 1.0f, 1e-3f);
    EXPECT_NEAR(white.a, 0.0f, 1e-3f);
    EXPECT_NEAR(white.b, 0.0f, 1e-3f);
    EXPECT_NEAR(black.L, 0.0f, 1e-6f);
    // Mid grey: linear 0.2158605 by sRGB's curve, its cube root Oklab's L.
    EXPECT_NEAR(LabOfRgb(0x808080).L, std::cbrt(std::pow((128 / 255.0 + 0.055) / 1.055, 2.4)), 2e-6);
    EXPECT_NEAR(LabOfRgb(0x0a0a0a).L, std::cbrt(10 / 255.0 / 12.92), 2e-6);  // below the curve's knee
    EXPECT_GT(LabOfRgb(0xff0000).a, 0.2f);  // red is +a
    EXPECT_LT(LabOfRgb(0x0000ff).b, -0.2f);  // blue is -b
    for (const uint32_t rgb : {0u, 0xffffffu, 0x123456u, 0xff0080u, 0x00ff00u})
        EXPECT_EQ(RgbOfSrgbPoint(SrgbPoint(rgb)), rgb) << std::hex << rgb;
    EXPECT_NEAR(Distance2(SrgbPoint(0x000000), SrgbPoint(0x030405)), 9 + 16 + 25, 1e-3);
}

}  // namespace
