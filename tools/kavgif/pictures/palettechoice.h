// Choosing at most 256 colours for many, and the colour spaces it uses:
// the palette is chosen in sRGB, the space pixels are matched and their
// errors diffused in; Oklab, in which equal distances look about equally
// different, is here for comparing colours as the eye does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WorkerPool;

// Three coordinates of a colour: Oklab's L, a and b, or those of SrgbPoint.
struct Lab {
    float L = 0, a = 0, b = 0;
};

// sRGB samples (0 to 255) rotated so that the first axis is grey; the
// rotation keeps distances, so it is plain sRGB distance, and searches by
// the first axis as by lightness.
inline Lab SrgbPoint(float r, float g, float b) {
    return {(r + g + b) * 0.57735027f, (r - g) * 0.70710678f, (r + g - 2 * b) * 0.40824829f};
}
inline Lab SrgbPoint(uint32_t rgb) {
    return SrgbPoint(static_cast<float>(rgb >> 16), static_cast<float>((rgb >> 8) & 0xff),
                     static_cast<float>(rgb & 0xff));
}
// The sRGB colour nearest a point of SrgbPoint's.
uint32_t RgbOfSrgbPoint(const Lab &point);

inline float Distance2(const Lab &x, const Lab &y) {
    const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}

// Roots of the tool's own: a start that loads libm costs every run of the
// tool, and these need no more than a few Newton steps.
double SquareRoot(double x);  // x >= 0
double CubeRoot(double x);    // x >= 0

// sRGB bytes to Oklab.
Lab LabOfRgb(uint32_t rgb);

// How often each colour came, in bins of 6 bits a channel; each bin keeps
// the mean of its colours, so nearby shades are not all moved to one
// corner of the bin. 8 MiB whatever the number of pixels.
class ColourHistogram {
public:
    ColourHistogram();
    // The colour `times` times over.
    void Add(uint32_t rgb, uint64_t times = 1) {
        Bin &bin = bins_[((rgb >> 6) & 0x3f000) | ((rgb >> 4) & 0xfc0) | ((rgb >> 2) & 0x3f)];
        bin.count += times;
        bin.r += times * ((rgb >> 16) & 0xff);
        bin.g += times * ((rgb >> 8) & 0xff);
        bin.b += times * (rgb & 0xff);
    }

    struct Weighted {
        Lab lab;  // of SrgbPoint
        double weight;
        uint32_t rgb;  // the mean colour, 0xRRGGBB
    };
    // The bins that were used: their mean colour and how many pixels.
    std::vector<Weighted> Colours() const;

private:
    struct Bin {
        uint64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bin> bins_;
};

// The entry of a palette nearest a colour. The entries are kept sorted by
// lightness, so a search looks at only those whose lightness alone is not
// already farther than the best found.
class NearestColour {
public:
    NearestColour() = default;
    explicit NearestColour(const std::vector<Lab> &palette);
    // The index into the palette as given; `distance2` its squared distance.
    uint8_t Find(const Lab &colour, float &distance2) const;
    uint8_t Find(const Lab &colour) const {
        float ignored;
        return Find(colour, ignored);
    }
    bool Empty() const { return lab_.empty(); }

private:
    std::vector<Lab> lab_;         // by lightness
    std::vector<uint8_t> index_;   // beside lab_: the entry's index in the palette given
    std::vector<float> lightness_; // lab_[k].L, for the binary search
};

// At most `most` (1 to 256) colours for the weighted ones, in sRGB: the
// box of the largest error cut in two where that leaves the least error,
// until there are enough, then each entry moved to the mean of the colours
// nearest it a few times (k-means). The colours are as Colours() gives
// them: `lab` the SrgbPoint of `rgb`.
// Each is an sRGB colour; `meanError` the weighted mean squared sRGB
// distance of a colour to its entry. A pool, where given, shares out the
// work on many colours; the palette is the same without it.
std::vector<uint32_t> ChoosePalette(std::vector<ColourHistogram::Weighted> colours, size_t most,
                                    double &meanError, WorkerPool *pool = nullptr);
