/*
 * Scores a test picture against its reference one colour channel at a time, each drawn out as a
 * plane of doubles. Both scores rest on GaussianBlur: SSIM takes local means, variances and
 * covariances from it, while PSNR smooths both planes with it before comparing them. The blur's
 * dimensions come from the reference alone, so both frames must have the same size, which the
 * caller checks. No state is kept between calls.
 */
#include "colourmetric.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples are interleaved, so the green (channel 1) of pixel 2 is byte 3 * 2 + 1 = 7.
std::vector<double> Channel(const RgbFrame &frame, int channel) {
    const size_t count = size_t{frame.width} * frame.height;
    std::vector<double> plane(count);
    for (size_t k = 0; k < count; ++k) plane[k] = frame.rgb[3 * k + static_cast<size_t>(channel)];
    return plane;
}

std::vector<double> Kernel(double sigma, int radius) {
    std::vector<double> taps(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        taps[static_cast<size_t>(k + radius)] = std::exp(-(k * k) / (2 * sigma * sigma));
        sum += taps[static_cast<size_t>(k + radius)];
    }
    // Taps that add up to 1 leave a flat plane's level unchanged.
    for (double &tap : taps) tap /= sum;
    return taps;
}

std::vector<double> Product(const std::vector<double> &x, const std::vector<double> &y) {
    std::vector<double> p(x.size());
    for (size_t k = 0; k < x.size(); ++k) p[k] = x[k] * y[k];
    return p;
}

}  // namespace

std::vector<double> GaussianBlur(const std::vector<double> &plane, uint32_t width, uint32_t height, double sigma,
                                 int radius) {
    // A Gaussian is separable, so a pass along the rows and one down the columns equal the square
    // window: 22 products a pixel at radius 5 in place of 121.
    const std::vector<double> taps = Kernel(sigma, radius);
    std::vector<double> across(plane.size()), out(plane.size());
    // Signed 64-bit positions let x = 0, k = -5 become -5 and clamp to 0, where unsigned ones
    // would wrap round.
    const auto clamp = [](int64_t v, uint32_t size) { return static_cast<size_t>(std::min<int64_t>(size - 1, std::max<int64_t>(0, v))); };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += taps[static_cast<size_t>(k + radius)] * plane[size_t{y} * width + clamp(int64_t{x} + k, width)];
            across[size_t{y} * width + x] = sum;
        }
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += taps[static_cast<size_t>(k + radius)] * across[clamp(int64_t{y} + k, height) * width + x];
            out[size_t{y} * width + x] = sum;
        }
    }
    return out;
}

double FrameSsim(const RgbFrame &reference, const RgbFrame &test) {
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    const uint32_t w = reference.width, h = reference.height;
    double total = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<double> x = Channel(reference, channel), y = Channel(test, channel);
        const auto blur = [&](const std::vector<double> &p) { return GaussianBlur(p, w, h, 1.5, 5); };
        const std::vector<double> mx = blur(x), my = blur(y);
        const std::vector<double> xx = blur(Product(x, x)), yy = blur(Product(y, y)), xy = blur(Product(x, y));
        double sum = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            // Variance is the mean of the squares less the square of the mean, under the same
            // window weights.
            const double vx = xx[k] - mx[k] * mx[k], vy = yy[k] - my[k] * my[k], cxy = xy[k] - mx[k] * my[k];
            // c1 and c2 keep the quotient finite where the planes are black or flat; equal planes
            // give 1.
            sum += ((2 * mx[k] * my[k] + c1) * (2 * cxy + c2)) /
                   ((mx[k] * mx[k] + my[k] * my[k] + c1) * (vx + vy + c2));
        }
        // A plane without pixels counts as a perfect match, avoiding 0 / 0.
        total += x.empty() ? 1 : sum / static_cast<double>(x.size());
    }
    return total / 3;
}

double BlurredPsnr(const RgbFrame &reference, const RgbFrame &test) {
    const uint32_t w = reference.width, h = reference.height;
    double squares = 0;
    size_t samples = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<double> x = GaussianBlur(Channel(reference, channel), w, h, 1.0, 3);
        const std::vector<double> y = GaussianBlur(Channel(test, channel), w, h, 1.0, 3);
        for (size_t k = 0; k < x.size(); ++k) squares += (x[k] - y[k]) * (x[k] - y[k]);
        samples += x.size();
    }
    // Equal planes would divide by zero below, so they get the cap directly.
    if (samples == 0 || squares <= 0) return 100;
    // A mean squared error of 65.025 gives 10 * log10(1000) = 30 dB.
    return std::min(100.0, 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(samples))));
}
