// The host's LZW codec against giflib's own on the same pixels: decoding
// with DGifGetLine and encoding with EGifPutLine, photo-like images of
// 4000 x 4000 and 1000 x 1000 and 256 small frames, 8 bits. Both decoders take the same stream,
// giflib's encoding of the pixels (giflib from its GIF in memory, the codec
// from the LZW bytes of that GIF, as the driver hands them over); the codec's
// encoding is reported beside giflib's in size (counter size_ratio).
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "lzw/lzw.h"

namespace {

// Bits per pixel of every stream here. It has to agree with the 8 bits and 256 colours
// GiflibEncode declares, because CodecDecode feeds giflib's bytes to a decoder set up with this
// value and not with the code size in the GIF.
constexpr int CodeSize = 8;
constexpr double DecodeGoal = 1.0;
constexpr double EncodeGoal = 1.0;
// Not passed to RegisterCase but published as the counter size_goal: 1.05 lets the codec's LZW
// bytes be 5 percent more than giflib's.
constexpr double SizeGoal = 1.05;

// Sizes at full scale; CodecFixtureOf shrinks the sides for short runs but keeps the number of
// frames.
struct CodecShape {
    const char *name;
    int frames;
    int width;
    int height;
};

// The order matters, since FramesGifPath takes the entry at index 1. The addresses matter too:
// they key the fixture cache and are held by the registered cases, so the array must live as long
// as the program.
constexpr CodecShape CodecShapes[] = {
    {"photo4000", 1, 4000, 4000},
    {"frames256", 256, 96, 64},
    {"photo1000", 1, 1000, 1000},
};

struct Frame {
    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// Inputs shared by the four cases of a shape. Entry k of giflibLzw belongs to entry k of frames,
// and CodecDecode relies on that pairing.
struct CodecFixture {
    std::vector<Frame> frames;
    std::vector<uint8_t> giflibFile;              // giflib's GIF of the frames
    std::vector<std::vector<uint8_t>> giflibLzw;  // each frame's LZW bytes in it
    // Sum over giflibLzw, so without sub-block length bytes, headers or palette; it is the divisor
    // of size_ratio.
    size_t giflibLzwBytes = 0;
    size_t pixels = 0;
};

// Smooth shading with fine noise: what a photo quantised to 256 colours
// gives LZW, neither flat nor random.
Frame PhotoLike(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    // Shifts the shading with the seed, so that the frames of one fixture differ in more than
    // their noise.
    const double phase = seed * 0.37;
    Frame f{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The waves add at most 70 + 30 to 128, so v stays within 28 to 228 and the noise
            // widens that to 22 to 234; the clamp only matters if these amplitudes are raised.
            const double v = 128 + 70 * std::sin(x * 0.011 + phase + 2 * std::sin(y * 0.007)) * std::cos(y * 0.009) +
                             30 * std::sin((x + y) * 0.05);
            f.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(static_cast<int>(v) + noise(random), 0, 255));
        }
    }
    return f;
}

// giflib's encoder: a GIF of the frames in memory, row by row.
void GiflibEncode(const std::vector<Frame> &frames, std::vector<uint8_t> &out) {
    int error = 0;
    // WriteToMemory appends to `out` through the UserData pointer set here, so the caller must
    // pass an empty vector to get a single GIF.
    GifFileType *gif = EGifOpen(&out, WriteToMemory, &error);
    if (!gif) Fail("EGifOpen failed");
    GifColorType colors[256];
    for (int k = 0; k < 256; ++k) colors[k] = {static_cast<GifByteType>(k), static_cast<GifByteType>(k), static_cast<GifByteType>(k)};
    ColorMapObject *map = GifMakeMapObject(256, colors);
    int width = 0, height = 0;
    // All frames are placed at 0,0, so the largest width and height give a screen that holds each
    // of them.
    for (const Frame &f : frames) width = std::max(width, f.width), height = std::max(height, f.height);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK) Fail("EGifPutScreenDesc failed");
    for (const Frame &f : frames) {
        // No colour map of its own, so the frame uses the global one; not interlaced, so rows are
        // handed over from top to bottom.
        if (EGifPutImageDesc(gif, 0, 0, f.width, f.height, false, nullptr) != GIF_OK) Fail("EGifPutImageDesc failed");
        for (int y = 0; y < f.height; ++y) {
            auto *row = const_cast<GifPixelType *>(f.pixels.data() + static_cast<size_t>(y) * f.width);
            if (EGifPutLine(gif, row, f.width) != GIF_OK) Fail("EGifPutLine failed");
        }
    }
    // Closing writes the GIF's trailer and frees `gif`; `out` is complete only after this. The map
    // is still ours to free, because giflib keeps its own copy.
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail("EGifCloseFile failed");
    GifFreeMapObject(map);
}

// giflib's decoder: every image of the GIF row by row into `line`; the
// pixels decoded.
size_t GiflibDecode(const std::vector<uint8_t> &file, std::vector<uint8_t> &line) {
    // A fresh reader for each call, so every pass starts at the first byte. It must outlive `gif`,
    // which holds a pointer to it.
    MemoryRead m{&file};
    int error = 0;
    GifFileType *gif = DGifOpen(&m, ReadFromMemory, &error);
    if (!gif) Fail("DGifOpen failed");
    size_t pixels = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) Fail("DGifGetRecordType failed");
        // Enough for GIFs from GiflibEncode, which writes no extension records; an extension's
        // blocks would have to be read through here, as GiflibWalk does.
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) Fail("DGifGetImageDesc failed");
        const int width = gif->Image.Width;
        for (int y = 0; y < gif->Image.Height; ++y) {
            // Each row overwrites the one before it, so `line` must be as wide as the widest
            // image. Callers size it from frames[0], which works because the frames of a fixture
            // share one size.
            if (DGifGetLine(gif, line.data(), width) != GIF_OK) Fail("DGifGetLine failed");
        }
        pixels += static_cast<size_t>(width) * gif->Image.Height;
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

// The LZW bytes of each image of a GIF, without the sub-block framing.
std::vector<std::vector<uint8_t>> LzwOf(const std::vector<uint8_t> &file) {
    MemoryRead m{&file};
    int error = 0;
    GifFileType *gif = DGifOpen(&m, ReadFromMemory, &error);
    if (!gif) Fail("DGifOpen failed");
    std::vector<std::vector<uint8_t>> out;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) Fail("DGifGetRecordType failed");
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) Fail("DGifGetImageDesc failed");
        int codeSize = 0;
        GifByteType *block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) Fail("DGifGetCode failed");
        // One entry per image, in file order, which is what pairs entry k with frame k.
        out.emplace_back();
        while (block) {
            // block[0] is the count of data bytes behind it: a block of 3, a, b, c adds a, b, c.
            // The bytes are copied before the next call because giflib reuses its buffer, and a
            // null block ends the image.
            out.back().insert(out.back().end(), block + 1, block + 1 + block[0]);
            if (DGifGetCodeNext(gif, &block) != GIF_OK) Fail("DGifGetCodeNext failed");
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Callback of LzwDecoder with `line` as its context. It ignores its second argument, so every call
// writes to the start of the buffer, the same work DGifGetLine is given.
void ToLine(void *context, uint32_t, const uint8_t *pixels, uint32_t count) {
    std::memcpy(static_cast<uint8_t *>(context), pixels, count);
}

// The codec's decoder: each frame's LZW bytes row by row into `line`; the
// pixels decoded.
size_t CodecDecode(const CodecFixture &f, std::vector<uint8_t> &line) {
    size_t pixels = 0;
    for (size_t k = 0; k < f.frames.size(); ++k) {
        const Frame &frame = f.frames[k];
        LzwDecoder decoder(CodeSize, static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), ToLine,
                           line.data());
        decoder.Feed(f.giflibLzw[k].data(), f.giflibLzw[k].size());
        if (decoder.Finish() != LzwStatus::Ok) Fail("the codec does not decode giflib's stream");
        pixels += decoder.PixelsDecoded();
    }
    return pixels;
}

// The codec's encoder, row by row; the LZW bytes of all frames.
size_t CodecEncode(const std::vector<Frame> &frames, std::vector<uint8_t> &out) {
    size_t bytes = 0;
    for (const Frame &f : frames) {
        // Clearing keeps the capacity, so later frames seldom allocate. Afterwards `out` holds the
        // last frame only, which is why the sizes are summed in `bytes`.
        out.clear();
        LzwEncoder encoder(CodeSize, out);
        for (int y = 0; y < f.height; ++y) encoder.Put(f.pixels.data() + static_cast<size_t>(y) * f.width, f.width);
        if (!encoder.Finish()) Fail("the codec refused the pixels");
        bytes += out.size();
    }
    return bytes;
}

// Builds the inputs of a shape on first use and keeps them for the run, keyed by the shape's
// address. Cases call it before their timed loop, so the building and the checks below are not
// measured.
const CodecFixture &CodecFixtureOf(const CodecShape &shape) {
    static std::map<const CodecShape *, std::unique_ptr<CodecFixture>> made;
    std::unique_ptr<CodecFixture> &f = made[&shape];
    if (f) return *f;
    f = std::make_unique<CodecFixture>();
    // Short runs shrink each side by the square root of the scale.
    const double side = std::sqrt(Scale());
    // At a scale of 0.25 each side is halved: photo1000 becomes 500 x 500, a quarter of its
    // pixels. The floor of 4 keeps very small scales from giving empty images.
    const int width = std::max(4, static_cast<int>(shape.width * side));
    const int height = std::max(4, static_cast<int>(shape.height * side));
    for (int k = 0; k < shape.frames; ++k) f->frames.push_back(PhotoLike(width, height, 17u + static_cast<uint32_t>(k)));
    GiflibEncode(f->frames, f->giflibFile);
    f->giflibLzw = LzwOf(f->giflibFile);
    for (const auto &lzw : f->giflibLzw) f->giflibLzwBytes += lzw.size();
    f->pixels = static_cast<size_t>(width) * height * static_cast<size_t>(shape.frames);
    // Both decoders must see the pixels the encoders were given.
    std::vector<uint8_t> all;
    for (size_t k = 0; k < f->frames.size(); ++k) {
        LzwPicture picture(CodeSize, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false);
        picture.Feed(f->giflibLzw[k].data(), f->giflibLzw[k].size());
        // First direction: giflib's stream through the codec must give back the source pixels. A
        // mismatch ends the run, since timing wrong output would mean nothing.
        if (picture.Finish() != LzwStatus::Ok || picture.Pixels() != f->frames[k].pixels) {
            Fail(std::string("the codec decodes giflib's ") + shape.name + " to other pixels");
        }
        // Second direction: the codec's own stream must decode to the same pixels. The frame goes
        // in with one Put here, while CodecEncode puts it row by row.
        std::vector<uint8_t> ours;
        LzwEncoder encoder(CodeSize, ours);
        encoder.Put(f->frames[k].pixels.data(), f->frames[k].pixels.size());
        encoder.Finish();
        LzwPicture back(CodeSize, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false);
        back.Feed(ours.data(), ours.size());
        if (back.Finish() != LzwStatus::Ok || back.Pixels() != f->frames[k].pixels) {
            Fail(std::string("the codec's encoding of ") + shape.name + " does not decode to its pixels");
        }
    }
    return *f;
}

// Builds both a case's own name and the peer name given to RegisterCase, such as
// lzw_decode/giflib/photo4000, so the two cannot drift apart.
std::string CaseName(const char *what, const char *side, const CodecShape &shape) {
    return std::string(what) + "/" + side + "/" + shape.name;
}

// One pixel is one byte at 8 bits, so the reported bytes per second are pixels per second.
void CountPixels(benchmark::State &state, size_t perIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

void RegisterCodecShape(const CodecShape &shape) {
    // The cases run after this function has returned, so they capture a pointer to the static
    // array entry.
    const CodecShape *s = &shape;
    RegisterCase(CaseName("lzw_decode", "codec", shape), [s](benchmark::State &state) {
        const CodecFixture &f = CodecFixtureOf(*s);
        std::vector<uint8_t> line(static_cast<size_t>(f.frames[0].width));
        for (auto _ : state) benchmark::DoNotOptimize(CodecDecode(f, line));
        CountPixels(state, f.pixels);
    }, CaseName("lzw_decode", "giflib", shape), DecodeGoal);
    RegisterCase(CaseName("lzw_decode", "giflib", shape), [s](benchmark::State &state) {
        const CodecFixture &f = CodecFixtureOf(*s);
        std::vector<uint8_t> line(static_cast<size_t>(f.frames[0].width));
        for (auto _ : state) {
            // The comparison checks every pass and also uses the result, so the decoding cannot be
            // dropped as unused.
            if (GiflibDecode(f.giflibFile, line) != f.pixels) Fail("giflib decodes another number of pixels");
        }
        CountPixels(state, f.pixels);
    });
    RegisterCase(CaseName("lzw_encode", "codec", shape), [s](benchmark::State &state) {
        const CodecFixture &f = CodecFixtureOf(*s);
        std::vector<uint8_t> out;
        out.reserve(f.giflibFile.size());
        size_t bytes = 0;
        for (auto _ : state) bytes = CodecEncode(f.frames, out);
        CountPixels(state, f.pixels);
        state.counters["lzw_bytes"] = static_cast<double>(bytes);
        // Below 1 the codec's output is the smaller; both sides count bare LZW bytes.
        state.counters["size_ratio"] = static_cast<double>(bytes) / static_cast<double>(f.giflibLzwBytes);
        state.counters["size_goal"] = SizeGoal;
    }, CaseName("lzw_encode", "giflib", shape), EncodeGoal);
    RegisterCase(CaseName("lzw_encode", "giflib", shape), [s](benchmark::State &state) {
        const CodecFixture &f = CodecFixtureOf(*s);
        std::vector<uint8_t> out;
        out.reserve(f.giflibFile.size());
        for (auto _ : state) {
            // GiflibEncode appends, so without this each iteration would add another GIF. The
            // reserved capacity survives the clear.
            out.clear();
            GiflibEncode(f.frames, out);
        }
        CountPixels(state, f.pixels);
        state.counters["lzw_bytes"] = static_cast<double>(f.giflibLzwBytes);
    });
}

}  // namespace

void RegisterCodecCases() {
    for (const CodecShape &shape : CodecShapes) RegisterCodecShape(shape);
}

std::string FramesGifPath() {
    // The lambda runs once, at the first call; later calls return the same path without writing
    // again.
    static const std::string path = [] {
        const std::string made = ScratchPath("frames256.gif");
        const std::vector<uint8_t> &bytes = CodecFixtureOf(CodecShapes[1]).giflibFile;
        std::ofstream out(made, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings a failed write to light and puts the bytes in the file before
        // another process opens it.
        if (!out.flush()) Fail("cannot write " + made);
        return made;
    }();
    return path;
}
