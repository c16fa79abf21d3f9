// How near a reduced picture is to its source, as the colour bench
// measures it: mean SSIM over the RGB channels (11 x 11 Gaussian window of
// sigma 1.5, the usual constants), and PSNR after a Gaussian blur of
// sigma 1 of each channel of both, which forgives the fine grain of
// dithering as the eye does at a little distance. Edges are extended.
#pragma once

#include <cstdint>
#include <vector>

struct RgbFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// The mean over the three channels of the mean SSIM of each.
double FrameSsim(const RgbFrame &reference, const RgbFrame &test);
// PSNR in dB after the blur, at most 100 (for no difference at all).
double BlurredPsnr(const RgbFrame &reference, const RgbFrame &test);
// One channel blurred by a normalised Gaussian; edges extended.
std::vector<double> GaussianBlur(const std::vector<double> &plane, uint32_t width, uint32_t height, double sigma,
                                 int radius);
