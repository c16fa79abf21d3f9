// The colour bench's measure: SSIM and blurred PSNR against values worked
// out by hand: identical frames, flat frames (whose SSIM is the luminance
// term alone), the blur's weights, and dithering's grain forgiven by it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/colourmetric.h"

namespace {

RgbFrame Flat(uint32_t width, uint32_t height, uint8_t value) {
    RgbFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.assign(size_t{width} * height * 3, value);
    return frame;
}

TEST(ColourMetric, IdenticalFramesScoreFull) {
    RgbFrame frame = Flat(20, 15, 0);
    for (size_t k = 0; k < frame.rgb.size(); ++k) frame.rgb[k] = static_cast<uint8_t>(k * 37 % 256);
    EXPECT_DOUBLE_EQ(FrameSsim(frame, frame), 1.0);
    EXPECT_DOUBLE_EQ(BlurredPsnr(frame, frame), 100.0);
}

TEST(ColourMetric, FlatFramesFollowTheFormulas) {
    const double c1 = 6.5025;  // (0.01 * 255)^2
    for (const auto &pair : {std::pair<int, int>{100, 110}, {0, 255}, {30, 60}}) {
        const RgbFrame a = Flat(16, 16, static_cast<uint8_t>(pair.first)), b = Flat(16, 16, static_cast<uint8_t>(pair.second));
        const double x = pair.first, y = pair.second;
        EXPECT_NEAR(FrameSsim(a, b), (2 * x * y + c1) / (x * x + y * y + c1), 1e-9) << x << " " << y;
        EXPECT_NEAR(BlurredPsnr(a, b), 20 * std::log10(255.0 / std::abs(x - y)), 1e-9) << x << " " << y;
    }
}

TEST(ColourMetric, TheBlurIsANormalisedGaussian) {
    std::vector<double> impulse(9 * 9, 0.0);
    impulse[4 * 9 + 4] = 1;
    const std::vector<double> out = GaussianBlur(impulse, 9, 9, 1.0, 3);
    double sum = 0, taps = 0;
    for (int k = -3; k <= 3; ++k) taps += std::exp(-k * k / 2.0);
    for (const double v : out) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(out[4 * 9 + 4], 1 / (taps * taps), 1e-12);
    EXPECT_NEAR(out[4 * 9 + 5], std::exp(-0.5) / (taps * taps), 1e-12);
    EXPECT_NEAR(out[3 * 9 + 5], std::exp(-1.0) / (taps * taps), 1e-12);
    EXPECT_DOUBLE_EQ(out[0], 0.0);  // past the radius
    const std::vector<double> flat(6 * 4, 42.0), blurred = GaussianBlur(flat, 6, 4, 1.0, 3);
    for (const double v : blurred) EXPECT_NEAR(v, 42.0, 1e-12);  // edges extended: no darkening
}

TEST(ColourMetric, GrainCostsLikenessButLittleBlurredError) {
    // A checkerboard of 120 and 136 against flat 128: each sample off by 8.
    const RgbFrame flat = Flat(32, 32, 128);
    RgbFrame grain = flat;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) grain.rgb[3 * (size_t{y} * 32 + x) + c] = (x + y) % 2 ? 136 : 120;
    const double plain = 20 * std::log10(255.0 / 8);
    EXPECT_GT(BlurredPsnr(flat, grain), plain + 20);
    EXPECT_LT(FrameSsim(flat, grain), 0.9);
    EXPECT_GT(FrameSsim(flat, grain), 0.0);
}

}  // namespace
