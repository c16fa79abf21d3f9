// makesample FILE: writes the project's own sample GIF, a small looping
// animation of three frames, so the main job needs no picture from elsewhere.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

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
    void Put16(int v) { Put({v & 0xFF, (v >> 8) & 0xFF}); }
    void PutText(const char *text) {
        while (*text) out_.push_back(static_cast<uint8_t>(*text++));
    }
    void PutSubBlocks(const std::vector<uint8_t> &data) {
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = data.size() - at < 255 ? data.size() - at : 255;
            out_.push_back(static_cast<uint8_t>(n));
            out_.insert(out_.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        }
        out_.push_back(0);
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
    g.PutText("GIF89a");
    g.Put16(Width);
    g.Put16(Height);
    g.Put({0x80 | ((CodeSize - 1) << 4) | (CodeSize - 1), 0, 0});  // global table of four entries
    g.Put({0x20, 0x20, 0x60, 0x30, 0x90, 0xD0, 0xF0, 0xC0, 0x30, 0xF8, 0xF8, 0xF0});
    g.Put({0x21, 0xFF, 11});  // loop forever
    g.PutText("NETSCAPE2.0");
    g.PutSubBlocks({1, 0, 0});
    for (int f = 0; f < Frames; ++f) {
        g.Put({0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});  // a tenth of a second per frame
        g.Put({0x2C, 0, 0, 0, 0});
        g.Put16(Width);
        g.Put16(Height);
        g.Put({0, CodeSize});
        g.PutSubBlocks(LiteralLzw(Frame(f)));
    }
    g.Put({0x3B});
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
