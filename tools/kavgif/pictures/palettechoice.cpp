#include "pictures/palettechoice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "os/workerpool.h"

namespace {

// y with y^n = x (x >= 0, n of 2 to 5).
double Root(double x, int n) {
    if (x <= 0) return 0;
    // Into the range of floats for the guess, by powers of 2, which scale
    // the root exactly.
    const double step = n == 2 ? 0x1p60 : n == 3 ? 0x1p90 : n == 4 ? 0x1p120 : 0x1p150;
    double scale = 1;
    for (; x > 1e30; x /= step) scale *= 0x1p30;
    for (; x < 1e-30; x *= step) scale /= 0x1p30;
    // The first guess from the bits of the float: its exponent over n,
    // within a few per cent. Then Newton's steps: the first lands above the
    // root whatever the guess, and from above each falls to it, doubling
    // the digits, until no step falls.
    const float f = static_cast<float>(x);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint32_t one = 127u << 23;  // the bits of 1.0f
    bits = bits / static_cast<uint32_t>(n) + one / static_cast<uint32_t>(n) * static_cast<uint32_t>(n - 1);
    float guess;
    std::memcpy(&guess, &bits, sizeof guess);
    double y = guess > 0 ? guess : 1;
    for (int k = 0; k < 64; ++k) {
        double power = 1;  // y^(n-1)
        for (int j = 1; j < n; ++j) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        if (k > 0 && next >= y) break;
        y = next;
    }
    return scale * y;
}

// sRGB's curve: x^2.4 is x^2 times the fifth root of x^2.
float LinearOf(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    const double x = (c + 0.055) / 1.055;
    return static_cast<float>(x * x * Root(x * x, 5));
}

struct LinearTable {
    float value[256];
    LinearTable() {
        for (int k = 0; k < 256; ++k) value[k] = LinearOf(k / 255.0f);
    }
};

Lab LabOfLinear(float r, float g, float b) {
    const float l = static_cast<float>(CubeRoot(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b));
    const float m = static_cast<float>(CubeRoot(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b));
    const float s = static_cast<float>(CubeRoot(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b));
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

uint8_t ByteOf(float sample) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, sample)) + 0.5f); }

// A box of the median cut: a run of the colours, its weight and error.
struct Box {
    size_t begin, end;
    double weight;
    double error;  // weighted squared distance from the mean
    int axis;      // of the largest spread
};

float Axis(const Lab &lab, int axis) { return axis == 0 ? lab.L : axis == 1 ? lab.a : lab.b; }

Box MakeBox(const std::vector<ColourHistogram::Weighted> &colours, size_t begin, size_t end) {
    double w = 0, sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (size_t k = begin; k < end; ++k) {
        const ColourHistogram::Weighted &c = colours[k];
        for (int axis = 0; axis < 3; ++axis) {
            const double v = Axis(c.lab, axis);
            sum[axis] += c.weight * v;
            sq[axis] += c.weight * v * v;
        }
        w += c.weight;
    }
    Box box{begin, end, w, 0, 0};
    double spread[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double mean = w > 0 ? sum[axis] / w : 0;
        spread[axis] = std::max(0.0, sq[axis] - w * mean * mean);
        box.error += spread[axis];
    }
    box.axis = static_cast<int>(std::max_element(spread, spread + 3) - spread);
    if (end - begin < 2) box.error = 0;  // nothing to split
    return box;
}

void SortByAxis(std::vector<ColourHistogram::Weighted> &colours, const Box &box, int axis) {
    std::sort(colours.begin() + static_cast<ptrdiff_t>(box.begin), colours.begin() + static_cast<ptrdiff_t>(box.end),
              [axis](const ColourHistogram::Weighted &x, const ColourHistogram::Weighted &y) {
                  const float a = Axis(x.lab, axis), b = Axis(y.lab, axis);
                  return a < b || (a == b && x.rgb < y.rgb);  // one order whatever the order before
              });
}

struct Split {
    int axis;
    size_t cut;  // the first colour of the second box
};

// Of the colours [first, last), sorted along an axis, the place to cut
// them that leaves the most of (sum)^2 / weight on both sides, and that
// most (-1 where no cut leaves weight on both). `total`: their sums.
double BestCutAlong(const ColourHistogram::Weighted *first, const ColourHistogram::Weighted *last, double boxWeight,
                    const double total[3], size_t &cut) {
    double most = -1, weight = 0, sum[3] = {0, 0, 0};
    for (const ColourHistogram::Weighted *c = first; c + 1 < last; ++c) {
        weight += c->weight;
        for (int j = 0; j < 3; ++j) sum[j] += c->weight * Axis(c->lab, j);
        const double rest = boxWeight - weight;
        if (weight <= 0 || rest <= 0) continue;
        double kept = 0;
        for (int j = 0; j < 3; ++j) kept += sum[j] * sum[j] / weight + (total[j] - sum[j]) * (total[j] - sum[j]) / rest;
        if (kept > most) most = kept, cut = static_cast<size_t>(c - first) + 1;
    }
    return most;
}

// Palettes for this many colours and more are chosen on the pool, where
// given: a box as large is sorted along the three axes at once, each on a
// copy (the sorted order is one whatever the order before, so the copies
// are what sorting in place would have made), and the colours' searches
// for their nearest entries are shared out.
constexpr size_t SortedApart = 8192;

// Where a box of two or more colours is best cut in two: along the axis,
// and at the place on it, that leaves the two boxes the least squared
// error together. A cut at the median of the widest axis leaves more: it
// halves the weight, not the error, so a large flat area and a few far
// colours beside it end up sharing an entry.
// The colours of the box are left sorted along the axis of the cut.
Split BestSplit(std::vector<ColourHistogram::Weighted> &colours, const Box &box, WorkerPool *pool) {
    double total[3] = {0, 0, 0};
    for (size_t k = box.begin; k < box.end; ++k) {
        for (int axis = 0; axis < 3; ++axis) total[axis] += colours[k].weight * Axis(colours[k].lab, axis);
    }
    // The squared error of a box is its weighted sum of squares less
    // (sum)^2 / weight on each axis; the sum of squares of the two boxes
    // is that of the whole whatever the cut, so the best cut is the one
    // with the most of (sum)^2 / weight on both sides.
    Split best{box.axis, box.begin + 1};
    double most = -1;
    const auto take = [&](int axis, double kept, size_t cut) {
        if (kept > most) most = kept, best = {axis, box.begin + cut};
    };
    const auto begin = colours.begin() + static_cast<ptrdiff_t>(box.begin);
    const auto end = colours.begin() + static_cast<ptrdiff_t>(box.end);
    if (pool && pool->Threads() > 0 && box.end - box.begin >= SortedApart) {
        std::vector<ColourHistogram::Weighted> sorted[3];
        double kept[3];
        size_t cuts[3] = {1, 1, 1};
        ForEachPart(pool, 3, [&](size_t firstAxis, size_t endAxis) {
            for (size_t axis = firstAxis; axis < endAxis; ++axis) {
                sorted[axis].assign(begin, end);
                const Box whole{0, sorted[axis].size(), box.weight, 0, 0};
                SortByAxis(sorted[axis], whole, static_cast<int>(axis));
                kept[axis] = BestCutAlong(sorted[axis].data(), sorted[axis].data() + sorted[axis].size(), box.weight,
                                          total, cuts[axis]);
            }
        });
        for (int axis = 0; axis < 3; ++axis) take(axis, kept[axis], cuts[axis]);
        std::copy(sorted[best.axis].begin(), sorted[best.axis].end(), begin);
        return best;
    }
    for (int axis = 0; axis < 3; ++axis) {
        SortByAxis(colours, box, axis);
        size_t cut = 1;
        const double kept = BestCutAlong(&*begin, &*begin + (box.end - box.begin), box.weight, total, cut);
        take(axis, kept, cut);
    }
    if (best.axis != 2) SortByAxis(colours, box, best.axis);
    return best;
}

}  // namespace

double SquareRoot(double x) { return Root(x, 2); }
double CubeRoot(double x) { return Root(x, 3); }

Lab LabOfRgb(uint32_t rgb) {
    static const LinearTable table;
    return LabOfLinear(table.value[(rgb >> 16) & 0xff], table.value[(rgb >> 8) & 0xff], table.value[rgb & 0xff]);
}

uint32_t RgbOfSrgbPoint(const Lab &point) {
    const float r = point.L * 0.57735027f + point.a * 0.70710678f + point.b * 0.40824829f;
    const float g = point.L * 0.57735027f - point.a * 0.70710678f + point.b * 0.40824829f;
    const float b = point.L * 0.57735027f - point.b * 0.81649658f;
    return (uint32_t{ByteOf(r)} << 16) | (uint32_t{ByteOf(g)} << 8) | ByteOf(b);
}

ColourHistogram::ColourHistogram() : bins_(size_t{1} << 18) {}

std::vector<ColourHistogram::Weighted> ColourHistogram::Colours() const {
    std::vector<Weighted> colours;
    for (const Bin &bin : bins_) {
        if (bin.count == 0) continue;
        const double n = static_cast<double>(bin.count);
        const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>(static_cast<double>(sum) / n + 0.5); };
        const uint32_t rgb = (mean(bin.r) << 16) | (mean(bin.g) << 8) | mean(bin.b);
        colours.push_back({SrgbPoint(rgb), n, rgb});
    }
    return colours;
}

NearestColour::NearestColour(const std::vector<Lab> &palette) {
    std::vector<uint8_t> order(palette.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint8_t>(k);
    std::stable_sort(order.begin(), order.end(), [&](uint8_t x, uint8_t y) { return palette[x].L < palette[y].L; });
    for (const uint8_t k : order) {
        lab_.push_back(palette[k]);
        index_.push_back(k);
        lightness_.push_back(palette[k].L);
    }
}

uint8_t NearestColour::Find(const Lab &colour, float &distance2) const {
    const size_t count = lab_.size();
    size_t up = static_cast<size_t>(std::lower_bound(lightness_.begin(), lightness_.end(), colour.L) - lightness_.begin());
    size_t down = up;  // the next one below is down - 1
    float best = std::numeric_limits<float>::infinity();
    size_t found = up < count ? up : count - 1;
    bool goUp = up < count, goDown = down > 0;
    while (goUp || goDown) {
        if (goUp) {
            const float dL = lightness_[up] - colour.L;
            if (dL * dL >= best) {
                goUp = false;
            } else {
                const float d = Distance2(lab_[up], colour);
                if (d < best) best = d, found = up;
                goUp = ++up < count;
            }
        }
        if (goDown) {
            const float dL = colour.L - lightness_[down - 1];
            if (dL * dL >= best) {
                goDown = false;
            } else {
                const float d = Distance2(lab_[down - 1], colour);
                if (d < best) best = d, found = down - 1;
                goDown = --down > 0;
            }
        }
    }
    distance2 = best;
    return index_[found];
}

std::vector<uint32_t> ChoosePalette(std::vector<ColourHistogram::Weighted> colours, size_t most, double &meanError,
                                    WorkerPool *pool) {
    meanError = 0;
    if (colours.empty() || most == 0) return {0};
    most = std::min<size_t>(most, 256);
    // The boxes are cut, and the entries then refined, in sRGB (rotated so
    // that its first axis is grey), the space pixels are matched and their
    // errors diffused in. Boxes cut in Oklab spend more entries on dark
    // shades; measured on photographs, pans and screens, cuts in sRGB leave
    // the dithered result nearer its source, both as seen and blurred.
    std::vector<Box> boxes{MakeBox(colours, 0, colours.size())};
    while (boxes.size() < most) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](const Box &x, const Box &y) { return x.error < y.error; });
        if (worst->error <= 0) break;
        const Box box = *worst;
        const Split split = BestSplit(colours, box, pool);
        *worst = MakeBox(colours, box.begin, split.cut);
        boxes.push_back(MakeBox(colours, split.cut, box.end));
    }
    // Each entry then moves to the mean of the colours nearest it, a few
    // times (k-means).
    std::vector<Lab> centres;
    for (const Box &box : boxes) {
        double sum[3] = {0, 0, 0}, weight = 0;
        for (size_t k = box.begin; k < box.end; ++k) {
            const Lab &p = colours[k].lab;
            sum[0] += colours[k].weight * p.L;
            sum[1] += colours[k].weight * p.a;
            sum[2] += colours[k].weight * p.b;
            weight += colours[k].weight;
        }
        centres.push_back({static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                           static_cast<float>(sum[2] / weight)});
    }
    // The search for each colour's nearest is shared out; the sums are then
    // taken in the colours' order, as one thread would.
    std::vector<uint8_t> nearestOf(colours.size());
    std::vector<float> distanceOf(colours.size());
    for (int round = 0; round < 12; ++round) {
        const NearestColour nearest(centres);
        ForEachPart(colours.size() >= SortedApart ? pool : nullptr, colours.size(), [&](size_t first, size_t end) {
            for (size_t j = first; j < end; ++j) nearestOf[j] = nearest.Find(colours[j].lab, distanceOf[j]);
        });
        std::vector<double> sums(4 * centres.size(), 0.0);
        double error = 0, weight = 0;
        for (size_t j = 0; j < colours.size(); ++j) {
            const float d = distanceOf[j];
            const Lab &p = colours[j].lab;
            const double w = colours[j].weight;
            const uint8_t k = nearestOf[j];
            double *sum = &sums[4 * k];
            sum[0] += w * p.L;
            sum[1] += w * p.a;
            sum[2] += w * p.b;
            sum[3] += w;
            error += w * d;
            weight += w;
        }
        meanError = weight > 0 ? error / weight : 0;
        for (size_t k = 0; k < centres.size(); ++k) {
            const double *sum = &sums[4 * k];
            if (sum[3] <= 0) continue;  // no colour nearest it: it stays
            centres[k] = {static_cast<float>(sum[0] / sum[3]), static_cast<float>(sum[1] / sum[3]),
                          static_cast<float>(sum[2] / sum[3])};
        }
    }
    std::vector<uint32_t> palette;
    for (const Lab &centre : centres) palette.push_back(RgbOfSrgbPoint(centre));
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}
