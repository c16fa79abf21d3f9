// makesample FILE: writes the project's own sample GIF, a small looping
// animation of three frames, so the main job needs no picture from elsewhere.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "abi/gifformat.h"

namespace {

constexpr int Width = 16;
constexpr int Height = 16;
constexpr int Frames = 3;
constexpr int CodeSize = 2;  // four colours

class Bytes {
public:
    void Put(std::initializer_list<int> bytes) {
        for (int b : bytes) out_.push_back(static_cast<uint8_t>(b));
    }
    void Put(const uint8_t *bytes, size_t count) { out_.insert(out_.end(), bytes, bytes + count); }
    void PutText(const char *text) {
        while (*text) out_.push_back(static_cast<uint8_t>(*text++));
    }
    void PutSubBlocks(const std::vector<uint8_t> &data) {
        for (size_t at = 0; at < data.size(); at += GifMaxSubBlockBytes) {
            const size_t n = data.size() - at < GifMaxSubBlockBytes ? data.size() - at : GifMaxSubBlockBytes;
            out_.push_back(static_cast<uint8_t>(n));
            out_.insert(out_.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        }
        out_.push_back(GifBlockTerminator);
    }
    const std::vector<uint8_t> &Get() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

// LZW codes any decoder reads back exactly, without compressing: a clear
// code before every second pixel keeps the code table, and so the code
// width, from ever growing.
std::vector<uint8_t> LiteralLzw(const std::vector<uint8_t> &pixels) {
    const int clear = 1 << CodeSize;
    const int width = CodeSize + 1;
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<uint8_t>(bits & 0xFF));
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0) put(clear);
        put(pixels[i]);
    }
    put(clear + 1);  // end of information
    if (count > 0) out.push_back(static_cast<uint8_t>(bits & 0xFF));
    return out;
}

// Diagonal stripes of the four colours, moved one pixel per frame.
std::vector<uint8_t> Frame(int f) {
    std::vector<uint8_t> pixels(Width * Height);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) pixels[static_cast<size_t>(y * Width + x)] = static_cast<uint8_t>(((x + y + f) / 2) % 4);
    }
    return pixels;
}

std::vector<uint8_t> SampleGif() {
    Bytes g;
    uint8_t header[GifHeaderSize] = {'G', 'I', 'F', '8', '9', 'a'};
    GifScreenDescriptor screen{Width, Height, GifTablePacked(CodeSize), 0, 0};  // global table of four entries
    screen.SetResolutionBits(CodeSize);
    screen.Store(header);
    g.Put(header, sizeof header);
    g.Put({0x20, 0x20, 0x60, 0x30, 0x90, 0xD0, 0xF0, 0xC0, 0x30, 0xF8, 0xF8, 0xF0});
    g.Put({GifExtensionIntroducer, GifLabelApplication, 11});  // loop forever
    g.PutText("NETSCAPE2.0");
    g.PutSubBlocks({1, 0, 0});
    for (int f = 0; f < Frames; ++f) {
        g.Put({GifExtensionIntroducer, GifLabelGraphicControl, 4, 0x04, 10, 0, 0, 0});  // a tenth of a second per frame
        uint8_t descriptor[GifImageDescriptorSize];
        GifImageDescriptor{0, 0, Width, Height, 0}.Store(descriptor);
        g.Put({GifImageSeparator});
        g.Put(descriptor, sizeof descriptor);
        g.Put({GifCodeSizeFor(CodeSize)});
        g.PutSubBlocks(LiteralLzw(Frame(f)));
    }
    g.Put({GifTrailer});
    return g.Get();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesample FILE\n");
        return 2;
    }
    const std::vector<uint8_t> gif = SampleGif();
    FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "makesample: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(gif.data(), 1, gif.size(), f) == gif.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "makesample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
