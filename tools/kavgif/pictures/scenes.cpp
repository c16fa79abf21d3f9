/*
 * Splits a run of RGBA frames into scenes and gathers each scene's colours. Add bins a frame
 * coarsely and compares it with the frame before; on a cut it closes the open scene, then feeds
 * the frame's opaque pixels to the scene's histogram and sample. Close turns the histogram into a
 * palette and measures it on the sample. Finish closes the last scene of several and frees the
 * working buffers, so later calls of Add do nothing.
 */
#include "pictures/scenes.h"

#include <algorithm>
#include <utility>

#include "pictures/palettechoice.h"

namespace {

constexpr size_t MaxColours = 256;
constexpr size_t CoarseBins = 4096;  // 4 bits a channel
// Frames of one scene, even of a fast pan or zoom, move a few per cent of
// their pixels to other bins from one frame to the next; a cut moves most.
constexpr double CutDistance = 0.35;
// Pixels of a scene kept to measure palettes by, and offered of each frame.
constexpr size_t SampleSize = 4096;
constexpr size_t OfferedPerFrame = 2048;

// The top four bits of each channel, red highest: 0x20, 0x90, 0xF0 gives bin 0x29F, so an index
// stays below CoarseBins.
size_t CoarseBin(const uint8_t *p) { return (size_t{p[0]} >> 4 << 8) | (size_t{p[1]} >> 4 << 4) | (p[2] >> 4); }

uint32_t RgbOf(const uint8_t *p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

}  // namespace

SceneSurvey::SceneSurvey(uint8_t alphaThreshold, std::function<WorkerPool *()> pool)
    : threshold_(alphaThreshold), pool_(std::move(pool)) {}

// Defined here because the header only declares ColourHistogram, and unique_ptr needs the whole
// type to delete it.
SceneSurvey::~SceneSurvey() = default;

double SceneSurvey::Distance(const std::vector<uint32_t> &a, uint64_t aTotal, const std::vector<uint32_t> &b,
                             uint64_t bTotal) {
    // A frame without opaque pixels is alike to another such frame and wholly unlike one that has
    // some; this also avoids dividing by zero.
    if (aTotal == 0 || bTotal == 0) return aTotal == bTotal ? 0 : 1;
    const size_t bins = std::min(a.size(), b.size());
    double moved = 0;
    for (size_t k = 0; k < bins; ++k) {
        const double d = static_cast<double>(a[k]) / static_cast<double>(aTotal) -
                         static_cast<double>(b[k]) / static_cast<double>(bTotal);
        moved += d < 0 ? -d : d;
    }
    // A moved pixel counts twice, in the bin it leaves and the one it enters; frames sharing no
    // bin sum to 2, hence 1.
    return moved / 2;
}

void SceneSurvey::Add(const uint8_t *rgba, size_t count) {
    if (finished_) return;
    bins_.assign(CoarseBins, 0);
    uint64_t total = 0;
    bool clear = false;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t *p = rgba + 4 * k;
        // The test for zero matters when the threshold is 0, as no opacity lies below that.
        if (p[3] == 0 || p[3] < threshold_) {
            clear = true;
            continue;
        }
        ++bins_[CoarseBin(p)];
        ++total;
    }
    const bool cut = !scenes_.empty() && scenes_.size() < MostScenes &&
                     Distance(last_, lastTotal_, bins_, total) > CutDistance;
    // Must come before the new histogram is made and this frame's pixels are added, while
    // histogram_ holds just the ended scene.
    if (cut) Close(scenes_.back());
    if (scenes_.empty() || cut) {
        scenes_.emplace_back();
        scenes_.back().firstFrame = scenes_.size() > 1 ? scenes_[scenes_.size() - 2].firstFrame +
                                                             scenes_[scenes_.size() - 2].frames
                                                       : 0;
        histogram_ = std::make_unique<ColourHistogram>();
        seen_ = 0;
    }
    last_.swap(bins_);
    lastTotal_ = total;
    Scene &scene = scenes_.back();
    ++scene.frames;
    scene.anyClear |= clear;
    // For 10000 pixels the step is 4 and up to 2500 are offered; below 4096 pixels each opaque one
    // is.
    const size_t step = std::max<size_t>(1, count / OfferedPerFrame);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t *p = rgba + 4 * k;
        if (p[3] == 0 || p[3] < threshold_) continue;
        const uint32_t rgb = RgbOf(p);
        histogram_->Add(rgb);
        if (k % step != 0) continue;
        // A sample spread evenly over the scene's frames, however many.
        ++seen_;
        if (scene.sample.size() < SampleSize) {
            scene.sample.push_back(rgb);
            continue;
        }
        random_ = random_ * 1664525u + 1013904223u;
        // Scales the random number to a place below seen_, so a new pixel enters with chance
        // SampleSize / seen_: one in two at 8192.
        const uint64_t at = (uint64_t{random_} * seen_) >> 32;
        if (at < SampleSize) scene.sample[at] = rgb;
    }
}

void SceneSurvey::Close(Scene &scene) {
    if (!histogram_) return;
    double ignored = 0;
    scene.palette = ChoosePalette(histogram_->Colours(), MaxColours - (scene.anyClear ? 1 : 0), ignored,
                                  pool_ ? pool_() : nullptr);
    scene.paletteError = MeanError(scene.sample, scene.palette);
    histogram_.reset();
}

const std::vector<Scene> &SceneSurvey::Finish() {
    if (!finished_) {
        finished_ = true;
        if (scenes_.size() > 1) Close(scenes_.back());
        // A single scene was not closed, so its histogram is still held here.
        histogram_.reset();
        std::vector<uint32_t>().swap(last_);
        std::vector<uint32_t>().swap(bins_);
    }
    return scenes_;
}

double MeanError(const std::vector<uint32_t> &colours, const std::vector<uint32_t> &palette) {
    if (colours.empty() || palette.empty()) return 0;
    std::vector<Lab> points;
    points.reserve(palette.size());
    for (const uint32_t rgb : palette) points.push_back(SrgbPoint(rgb));
    const NearestColour nearest(points);
    double sum = 0;
    for (const uint32_t rgb : colours) {
        float d = 0;
        nearest.Find(SrgbPoint(rgb), d);
        sum += d;
    }
    return sum / static_cast<double>(colours.size());
}
