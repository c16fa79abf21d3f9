// Where an animation cuts from one scene to another, and the colours of
// each scene. A frame most of whose pixels fall in other parts of colour
// space than those of the frame before starts a scene. A scene's colours
// are gathered while it lasts and made a palette of their own when it
// ends, so only one scene's histogram is held at a time; what is kept of
// an ended scene is that palette and a small sample of its pixels, by
// which the reducer then tells whether the palette of all the frames
// would serve the scene as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ColourHistogram;
class WorkerPool;

struct Scene {
    size_t firstFrame = 0;  // from 0, in the order the frames came
    size_t frames = 0;
    bool anyClear = false;            // some pixel of it is transparent
    std::vector<uint32_t> palette;    // its own opaque colours, 0xRRGGBB; empty when not chosen
    double paletteError = 0;          // the mean squared sRGB error of the sample to `palette`
    std::vector<uint32_t> sample;     // colours of its opaque pixels, 0xRRGGBB, spread over its frames
};

// The most scenes told apart: frames after the last one's start belong to it.
constexpr size_t MostScenes = 256;

class SceneSurvey {
public:
    // A pixel of opacity below `alphaThreshold`, or of none, is transparent.
    // `pool`, where given, gives the pool a scene's palette is chosen on.
    explicit SceneSurvey(uint8_t alphaThreshold, std::function<WorkerPool *()> pool = {});
    ~SceneSurvey();
    SceneSurvey(const SceneSurvey &) = delete;
    SceneSurvey &operator=(const SceneSurvey &) = delete;

    // The next frame's pixels, RGBA.
    void Add(const uint8_t *rgba, size_t count);
    // After the last frame. Where there is more than one scene, each has
    // its palette of at most 256 entries, one left for the transparent
    // index where it needs one; a single scene chooses none (the colours of
    // all the frames are its own).
    const std::vector<Scene> &Finish();
    const std::vector<Scene> &Scenes() const { return scenes_; }

    // How far apart two frames' colours are, 0 (alike) to 1 (nothing in
    // common): the share of pixels that would have to move to other parts
    // of colour space (coarse bins of 4 bits a channel) to make one
    // frame's spread of colours the other's. Exposed for tests.
    static double Distance(const std::vector<uint32_t> &a, uint64_t aTotal, const std::vector<uint32_t> &b,
                           uint64_t bTotal);

private:
    void Close(Scene &scene);

    uint8_t threshold_;
    std::function<WorkerPool *()> pool_;
    bool finished_ = false;
    std::vector<Scene> scenes_;
    std::unique_ptr<ColourHistogram> histogram_;  // the open scene's colours
    std::vector<uint32_t> last_, bins_;           // coarse bins of the frame before and of this one
    uint64_t lastTotal_ = 0;
    uint64_t seen_ = 0;     // samples offered to the open scene
    uint32_t random_ = 1;   // for the sample: the same frames give the same sample
};

// The mean squared sRGB distance of the colours to their nearest entries of
// the palette; 0 for no colours, or for no palette.
double MeanError(const std::vector<uint32_t> &colours, const std::vector<uint32_t> &palette);
