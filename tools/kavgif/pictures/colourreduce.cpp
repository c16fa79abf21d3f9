#include "pictures/colourreduce.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "os/workerpool.h"
#include "pictures/palettechoice.h"
#include "pictures/palettesize.h"
#include "pictures/scenes.h"

namespace {

constexpr size_t MaxColours = 256;
// Rows dithered together: the error of one band does not reach the next,
// so bands are dithered in parallel and the result does not depend on how
// many threads there are.
constexpr uint32_t BandRows = 64;

uint32_t RgbAt(const uint8_t *rgba, size_t k) {
    const uint8_t *p = rgba + 4 * k;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Whether a pixel of this opacity is transparent.
bool IsClear(uint8_t alpha, uint8_t threshold) { return alpha == 0 || alpha < threshold; }

// The number of pixels of a frame whose buffer holds them all; false for
// a frame whose buffer is shorter than its size says.
bool PixelCount(const RgbaImage &frame, size_t &count) {
    const uint64_t pixels = uint64_t{frame.width} * frame.height;
    if (pixels > frame.rgba.size() / 4) return false;
    count = static_cast<size_t>(pixels);
    return true;
}

// Distinct colours, up to a limit (at most 256), and how often each came:
// an open hash of four times as many slots, so a probe finds its colour or
// a free slot soon.
class ColourSet {
public:
    explicit ColourSet(size_t limit) : limit_(limit), slots_(4 * limit, Free), slotIndex_(4 * limit, 0) {}
    // False once more than the limit were added.
    bool Add(uint32_t rgb) {
        if (over_) return false;
        if (rgb == last_) {
            ++counts_[lastIndex_];
            return true;
        }
        size_t at = (rgb * 2654435761u) % slots_.size();
        while (slots_[at] != Free && slots_[at] != rgb) at = (at + 1) % slots_.size();
        if (slots_[at] == Free) {
            if (colours_.size() == limit_) {
                over_ = true;
                return false;
            }
            slots_[at] = rgb;
            slotIndex_[at] = static_cast<uint16_t>(colours_.size());
            colours_.push_back(rgb);
            counts_.push_back(0);
        }
        last_ = rgb;
        lastIndex_ = slotIndex_[at];
        ++counts_[lastIndex_];
        return true;
    }
    bool Over() const { return over_; }
    // The colours in the order they first came, and beside them their counts.
    const std::vector<uint32_t> &Colours() const { return colours_; }
    const std::vector<uint64_t> &Counts() const { return counts_; }

private:
    static constexpr uint32_t Free = 0xffffffffu;  // no colour of 24 bits
    size_t limit_;
    bool over_ = false;
    uint32_t last_ = Free;
    uint16_t lastIndex_ = 0;
    std::vector<uint32_t> slots_;
    std::vector<uint16_t> slotIndex_;  // beside slots_: the colour's place in colours_
    std::vector<uint32_t> colours_;
    std::vector<uint64_t> counts_;
};

// The root of a positive float, to float precision: diffusion takes one a
// pixel, and SquareRoot, exact to a double's last bit, then costs more than
// the rest of the pixel's work. The guess halves the exponent (within 6 per
// cent); each Newton step then squares the relative error.
float FloatRoot(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits >> 1) + (127u << 22);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 3; ++step) y = 0.5f * (y + x / y);
    return y;
}

// 8 x 8 ordered-dither thresholds, -0.5 to 0.5.
float Bayer(uint32_t x, uint32_t y) {
    static const uint8_t matrix[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                       12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                       3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                       15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    return (matrix[(y & 7) * 8 + (x & 7)] + 0.5f) / 64.0f - 0.5f;
}

// Pixels are matched to entries in sRGB (SrgbPoint), as the palette is
// chosen, not in Oklab: the dithered image is seen as the sRGB samples it
// averages to, and diffusion keeps the averages only when the nearest entry
// is nearest in the space the error is kept in. Measured on photographs,
// this beats matching in Oklab on both likeness and blurred error.
inline Lab SpacePoint(float r, float g, float b) { return SrgbPoint(r, g, b); }

// The part of a pixel's error that diffusion passes on: all of it adds
// grain that costs likeness and size more than it gains in the averages.
constexpr float DiffusedShare = 0.85f;
// An error up to this size (sRGB steps) is not passed on, and a larger one
// passes on only what is beyond it: where the palette is close, the grain
// of dithering costs more likeness and bytes than the averages gain.
constexpr float ErrorKept = 2.0f;
// But never more than this share of the way from the entry taken to its
// nearest other: where entries are packed closer still, as over a smooth
// sky, an error of ErrorKept is most of a step, and keeping it back leaves
// the bands that dithering is there to hide. Not where the palette serves
// its colours unseeably (a logo's soft edges, cut to the fewest entries
// that do): its entries lie close because the colours do, there are no
// bands to hide, and the error passed on is only grain that costs bytes.
constexpr float ErrorKeptOfStep = 0.4f;
// The most error (sRGB steps) a pixel takes in from those before it: more
// comes where the palette cannot reach a colour, as in a bright highlight,
// and passed on whole it smears that colour into its neighbours as a streak.
constexpr float ErrorTaken = 24.0f;

// A palette ready to map to: its colours as a page gets them, ready for
// the search, and how far apart its entries typically are.
struct MappingPalette {
    std::vector<uint32_t> colours;  // the transparent entry, if any, last
    int32_t transparent = -1;
    size_t opaqueCount = 0;
    NearestColour nearest;
    float spacing = 0;              // mean distance from an entry to its nearest other, in sRGB steps
    std::vector<float> kept;        // for each opaque entry: the error (sRGB steps) not passed on
    std::vector<uint32_t> sorted;   // the opaque colours sorted, for exact look-ups
    std::vector<uint8_t> sortedIndex;  // beside sorted: the colour's index

    // `meanError`: the palette's mean squared error on the colours it was
    // chosen for, undithered.
    void Make(std::vector<uint32_t> opaque, bool withTransparent, double meanError = UnseenError + 1) {
        if (opaque.empty()) opaque.push_back(0);
        colours = opaque;
        opaqueCount = opaque.size();
        std::vector<Lab> points;
        for (const uint32_t rgb : opaque) points.push_back(SpacePoint(static_cast<float>(rgb >> 16), static_cast<float>((rgb >> 8) & 0xff), static_cast<float>(rgb & 0xff)));
        nearest = NearestColour(points);
        std::vector<std::pair<uint32_t, uint8_t>> order;
        for (size_t k = 0; k < opaque.size(); ++k) order.emplace_back(opaque[k], static_cast<uint8_t>(k));
        std::sort(order.begin(), order.end());
        sorted.clear();
        sortedIndex.clear();
        for (const auto &entry : order) sorted.push_back(entry.first), sortedIndex.push_back(entry.second);
        double sum = 0;
        kept.assign(opaqueCount, ErrorKept);
        for (size_t k = 0; k < opaqueCount; ++k) {
            float best = 1e9f;
            for (size_t j = 0; j < opaqueCount; ++j) {
                if (j != k) best = std::min(best, Distance2(points[k], points[j]));
            }
            if (opaqueCount < 2) continue;
            const float step = static_cast<float>(SquareRoot(best));
            sum += step;
            kept[k] = meanError <= UnseenError ? ErrorKept : std::min(ErrorKept, ErrorKeptOfStep * step);
        }
        spacing = opaqueCount > 1 ? static_cast<float>(sum / static_cast<double>(opaqueCount)) : 0;
        transparent = -1;
        if (withTransparent) {
            transparent = static_cast<int32_t>(colours.size());
            colours.push_back(0);
        }
    }
};

}  // namespace

// A scene gets a palette of its own only where it brings the error of its
// pixels well below that of the palette of all the frames: a table of its
// own costs its frames bytes, and where scenes share colours one serves.
constexpr double OwnSceneShare = 0.75;

struct ColourReducer::State {
    explicit State(const ReduceOptions &options)
        : exact(MaxColours),
          scenes(options.alphaThreshold, [this] { return Pool(2); }),
          threads(options.threads != 0 ? options.threads
                                       : std::min(8u, std::max(1u, std::thread::hardware_concurrency()))) {}

    bool Clear(const uint8_t *rgba, size_t k, uint8_t threshold) const { return IsClear(rgba[4 * k + 3], threshold); }

    // Surveying.
    ColourSet exact;
    // Made once the exact colours are too many, or too many to leave an
    // entry for the transparent index: the 8 MiB go only to pictures that
    // need them.
    std::unique_ptr<ColourHistogram> histogram;
    ColourHistogram &Histogram() {
        if (!histogram) {
            histogram = std::make_unique<ColourHistogram>();
            const std::vector<uint32_t> &colours = exact.Colours();
            for (size_t k = 0; k < colours.size(); ++k) histogram->Add(colours[k], exact.Counts()[k]);
        }
        return *histogram;
    }
    bool anyClear = false;

    // Planned.
    bool planned = false;
    bool exactShared = false;
    MappingPalette shared;
    double sharedError = 0;  // the mean squared error of the surveyed colours, undithered

    // The scenes, and beside each the palette its frames are mapped to
    // and that palette's error on its pixels.
    SceneSurvey scenes;
    std::vector<MappingPalette> scenePalettes;  // made for the scenes that take their own
    std::vector<const MappingPalette *> sceneUse;
    std::vector<double> sceneError;
    size_t mapped = 0;  // frames mapped so far

    // Each scene the palette that serves it: its own where that is much the
    // nearer to its pixels, else the one of all the frames.
    void PlanScenes() {
        const std::vector<Scene> &all = scenes.Finish();
        if (exactShared || all.size() < 2) return;
        const std::vector<uint32_t> sharedOpaque(shared.colours.begin(),
                                                 shared.colours.begin() + static_cast<std::ptrdiff_t>(shared.opaqueCount));
        scenePalettes.resize(all.size());  // before any is pointed at
        for (size_t k = 0; k < all.size(); ++k) {
            const double onShared = MeanError(all[k].sample, sharedOpaque);
            const bool own = !all[k].palette.empty() && all[k].paletteError < OwnSceneShare * onShared;
            if (own) scenePalettes[k].Make(all[k].palette, all[k].anyClear, all[k].paletteError);
            sceneUse.push_back(own ? &scenePalettes[k] : &shared);
            sceneError.push_back(own ? all[k].paletteError : onShared);
        }
    }
    // The scene of the frame `number` (from 0); -1 where scenes do not count.
    ptrdiff_t SceneOf(size_t number) const {
        const std::vector<Scene> &all = scenes.Scenes();
        if (sceneUse.empty()) return -1;
        const auto after = std::upper_bound(all.begin(), all.end(), number,
                                            [](size_t n, const Scene &scene) { return n < scene.firstFrame; });
        return after == all.begin() ? -1 : (after - all.begin()) - 1;
    }

    // The frame mapped last, for diffusion that leaves unchanged pixels be:
    // the palette it was mapped to, when one that later frames may share.
    std::vector<uint8_t> lastRgba;
    std::vector<uint8_t> lastIndexes;
    uint32_t lastWidth = 0, lastHeight = 0;
    const MappingPalette *lastPalette = nullptr;

    // Started when a frame is first large enough to share out.
    unsigned threads;
    std::unique_ptr<WorkerPool> pool;
    WorkerPool *Pool(size_t parts) {
        if (parts < 2 || threads < 2) return nullptr;
        if (!pool) pool = std::make_unique<WorkerPool>(threads);
        return pool.get();
    }
};

ColourReducer::ColourReducer(const ReduceOptions &options) : options_(options), state_(new State(options)) {
    if (options_.alphaThreshold == 0) options_.alphaThreshold = 1;
}

ColourReducer::~ColourReducer() = default;

void ColourReducer::Survey(const RgbaImage &frame) {
    size_t count = 0;
    if (!PixelCount(frame, count) || state_->planned) return;
    State &s = *state_;
    const uint8_t *rgba = frame.rgba.data();
    for (size_t k = 0; k < count; ++k) {
        if (s.Clear(rgba, k, options_.alphaThreshold)) {
            s.anyClear = true;
            continue;
        }
        const uint32_t rgb = RgbAt(rgba, k);
        if (!s.exact.Add(rgb)) s.Histogram().Add(rgb);
    }
    s.scenes.Add(rgba, count);
}

void ColourReducer::Plan() {
    State &s = *state_;
    if (s.planned) return;
    s.planned = true;
    const size_t room = MaxColours - (s.anyClear ? 1 : 0);
    const std::vector<uint32_t> &exact = s.exact.Colours();
    if (!s.exact.Over() && exact.size() <= room) {
        s.exactShared = true;
        s.shared.Make(exact, s.anyClear);
    } else {
        std::vector<uint32_t> chosen = ChooseFewestEntries(s.Histogram().Colours(), room, s.sharedError, s.Pool(2));
        s.shared.Make(std::move(chosen), s.anyClear, s.sharedError);
    }
    s.histogram.reset();
    s.PlanScenes();
}

const std::vector<uint32_t> &ColourReducer::SharedColours() const { return state_->shared.colours; }
int32_t ColourReducer::SharedTransparent() const { return state_->shared.transparent; }
bool ColourReducer::Exact() const { return state_->exactShared; }

namespace {

// Each pixel of the frame its exact colour's index; false where a colour
// is not in the palette.
bool MapExact(const uint8_t *rgba, size_t count, const MappingPalette &palette, uint8_t threshold,
              std::vector<uint8_t> &indexes) {
    const std::vector<uint32_t> &colours = palette.sorted;
    for (size_t k = 0; k < count; ++k) {
        if (IsClear(rgba[4 * k + 3], threshold)) {
            indexes[k] = static_cast<uint8_t>(palette.transparent);
            continue;
        }
        const uint32_t rgb = RgbAt(rgba, k);
        const auto at = std::lower_bound(colours.begin(), colours.end(), rgb);
        if (at == colours.end() || *at != rgb) return false;
        indexes[k] = palette.sortedIndex[static_cast<size_t>(at - colours.begin())];
    }
    return true;
}

// The mean squared distance of a sample of the opaque pixels to the
// palette's nearest entries, without dithering.
double SampleError(const uint8_t *rgba, const std::vector<uint8_t> &clear, const NearestColour &nearest) {
    const size_t step = std::max<size_t>(1, clear.size() / 20000);
    double sum = 0;
    size_t n = 0;
    for (size_t k = 0; k < clear.size(); k += step) {
        if (clear[k]) continue;
        const uint8_t *px = rgba + 4 * k;
        float d = 0;
        nearest.Find(SpacePoint(px[0], px[1], px[2]), d);
        sum += d;
        ++n;
    }
    return n > 0 ? sum / static_cast<double>(n) : 0;
}

}  // namespace

bool ColourReducer::Map(const RgbaImage &frame, ReducedFrame &out, std::string &reason) {
    size_t count = 0;
    if (!PixelCount(frame, count)) {
        reason = "its pixels are fewer than its size says";
        return false;
    }
    Plan();
    State &s = *state_;
    const size_t number = s.mapped++;
    const uint8_t threshold = options_.alphaThreshold;
    const uint8_t *rgba = frame.rgba.data();
    const uint32_t width = frame.width, height = frame.height;

    bool frameClear = false;
    ColourSet own(MaxColours);
    for (size_t k = 0; k < count; ++k) {
        if (s.Clear(rgba, k, threshold)) frameClear = true;
        else own.Add(RgbAt(rgba, k));
    }
    out.indexes.assign(count, 0);
    out.shared = false;

    // Exact colours: the animation's, or the frame's own.
    if (s.exactShared && (!frameClear || s.shared.transparent >= 0) && MapExact(rgba, count, s.shared, threshold, out.indexes)) {
        out.colours = s.shared.colours;
        out.transparent = s.shared.transparent;
        out.shared = true;
        s.lastPalette = nullptr;
        return true;
    }
    const std::vector<uint32_t> &ownColours = own.Colours();
    if (!own.Over() && ownColours.size() <= MaxColours - (frameClear ? 1 : 0)) {
        MappingPalette palette;
        palette.Make(ownColours, frameClear);
        MapExact(rgba, count, palette, threshold, out.indexes);
        out.colours = palette.colours;
        out.transparent = palette.transparent;
        s.lastPalette = nullptr;
        return true;
    }

    // Its clear pixels marked.
    std::vector<uint8_t> clear(count);
    for (size_t k = 0; k < count; ++k) clear[k] = s.Clear(rgba, k, threshold);

    // The palette of its scene (that of all the frames, or the scene's own),
    // unless it serves this frame much worse than the scene's pixels on the
    // whole and the frame's own serves it far better.
    const ptrdiff_t scene = s.SceneOf(number);
    const MappingPalette *base = scene >= 0 ? s.sceneUse[static_cast<size_t>(scene)] : &s.shared;
    const double baseError = scene >= 0 ? s.sceneError[static_cast<size_t>(scene)] : s.sharedError;
    const bool sharedServes = !frameClear || base->transparent >= 0;
    const MappingPalette *palette = base;
    MappingPalette local;
    const double sharedOnFrame = sharedServes ? SampleError(rgba, clear, base->nearest) : 0;
    if (!sharedServes || sharedOnFrame > 2 * baseError + UnseenError) {
        ColourHistogram histogram;
        for (size_t k = 0; k < count; ++k) {
            if (!clear[k]) histogram.Add(RgbAt(rgba, k));
        }
        double localError = 0;
        std::vector<uint32_t> chosen = ChoosePalette(histogram.Colours(), MaxColours - (frameClear ? 1 : 0), localError, s.Pool(2));
        local.Make(std::move(chosen), frameClear, localError);
        if (!sharedServes || SampleError(rgba, clear, local.nearest) < 0.6 * sharedOnFrame) palette = &local;
    }
    const bool isShared = palette != &local;
    const uint8_t clearIndex = static_cast<uint8_t>(std::max(0, palette->transparent));

    // Pixels this frame keeps from the one before keep their index.
    const bool keepLast = options_.dither == Dither::Diffuse && isShared && s.lastPalette == palette && s.lastWidth == width &&
                          s.lastHeight == height && s.lastRgba.size() == 4 * count;
    const auto kept = [&](size_t k) {
        return keepLast && std::equal(rgba + 4 * k, rgba + 4 * k + 4, s.lastRgba.data() + 4 * k);
    };

    const Dither dither = options_.dither;
    const float amplitude = palette->spacing * 0.6f;
    const size_t bands = (height + BandRows - 1) / BandRows;
    ForEachPart(s.Pool(bands), bands, [&](size_t firstBand, size_t endBand) {
        std::vector<Lab> error, next;  // sRGB errors, not Oklab: L, a, b hold red, green, blue
        if (dither == Dither::Diffuse) error.resize(size_t{width} + 2), next.resize(size_t{width} + 2);
        for (size_t band = firstBand; band < endBand; ++band) {
            const uint32_t top = static_cast<uint32_t>(band * BandRows);
            const uint32_t bottom = std::min<uint32_t>(height, top + BandRows);
            std::fill(error.begin(), error.end(), Lab{});
            for (uint32_t y = top; y < bottom; ++y) {
                const size_t row = size_t{y} * width;
                if (dither != Dither::Diffuse) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const size_t k = row + x;
                        if (clear[k]) {
                            out.indexes[k] = clearIndex;
                            continue;
                        }
                        const uint8_t *px = rgba + 4 * k;
                        float r = px[0], g = px[1], b = px[2];
                        if (dither == Dither::Ordered) {
                            r += amplitude * Bayer(x, y);
                            g += amplitude * Bayer(x + 3, y + 5);
                            b += amplitude * Bayer(x + 5, y + 2);
                        }
                        out.indexes[k] = palette->nearest.Find(SpacePoint(r, g, b));
                    }
                    continue;
                }
                // Floyd-Steinberg, each row the other way from the last, the
                // error damped (DiffusedShare, ErrorKept) and bounded (ErrorTaken).
                std::fill(next.begin(), next.end(), Lab{});
                const bool forward = (y & 1) == 0;
                for (uint32_t n = 0; n < width; ++n) {
                    const uint32_t x = forward ? n : width - 1 - n;
                    const size_t k = row + x;
                    const size_t e = size_t{x} + 1;  // error slots have one spare either side
                    if (clear[k]) {
                        out.indexes[k] = clearIndex;
                        continue;
                    }
                    if (kept(k)) {
                        out.indexes[k] = s.lastIndexes[k];
                        continue;
                    }
                    const uint8_t *px = rgba + 4 * k;
                    // A colour the palette holds exactly is kept, and takes
                    // in no error: the flat areas and text of a screen stay
                    // clean, and the error of one gradient does not cross them.
                    const uint32_t own = RgbAt(rgba, k);
                    const auto at = std::lower_bound(palette->sorted.begin(), palette->sorted.end(), own);
                    if (at != palette->sorted.end() && *at == own) {
                        out.indexes[k] = palette->sortedIndex[static_cast<size_t>(at - palette->sorted.begin())];
                        continue;
                    }
                    const auto sample = [](uint8_t v, float error) {
                        return std::min(255.0f, std::max(0.0f, static_cast<float>(v) + error));
                    };
                    Lab taken = error[e];
                    const float in2 = taken.L * taken.L + taken.a * taken.a + taken.b * taken.b;
                    if (in2 > ErrorTaken * ErrorTaken) {
                        const float scale = ErrorTaken / FloatRoot(in2);
                        taken = {taken.L * scale, taken.a * scale, taken.b * scale};
                    }
                    const float r = sample(px[0], taken.L), g = sample(px[1], taken.a), b = sample(px[2], taken.b);
                    const uint8_t index = palette->nearest.Find(SpacePoint(r, g, b));
                    out.indexes[k] = index;
                    const uint32_t got = palette->colours[index];
                    const float er = r - static_cast<float>(got >> 16), eg = g - static_cast<float>((got >> 8) & 0xff),
                                eb = b - static_cast<float>(got & 0xff);
                    const float size2 = er * er + eg * eg + eb * eb, keep = palette->kept[index];
                    if (size2 <= keep * keep) continue;  // nothing passed on; most pixels of a close palette
                    const float size = FloatRoot(size2);
                    const float strength = DiffusedShare / 16 * (size - keep) / size;
                    const Lab d{er * strength, eg * strength, eb * strength};
                    const size_t ahead = forward ? e + 1 : e - 1, behind = forward ? e - 1 : e + 1;
                    const auto spread = [](Lab &slot, const Lab &d, float w) {
                        slot.L += d.L * w;
                        slot.a += d.a * w;
                        slot.b += d.b * w;
                    };
                    spread(error[ahead], d, 7);
                    spread(next[behind], d, 3);
                    spread(next[e], d, 5);
                    spread(next[ahead], d, 1);
                }
                error.swap(next);
            }
        }
    });

    out.colours = palette->colours;
    out.transparent = palette->transparent;
    out.shared = palette == &s.shared;
    if (options_.dither == Dither::Diffuse) {
        s.lastPalette = isShared ? palette : nullptr;
        s.lastWidth = width;
        s.lastHeight = height;
        s.lastRgba.assign(rgba, rgba + 4 * count);
        s.lastIndexes = out.indexes;
    }
    return true;
}
