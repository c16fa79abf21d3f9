// Writes a GIF of picture files through the tool's colour reducer and LZW
// encoder, for the colour bench: each picture a frame of full size, the
// reducer's shared colours as the global table, a frame's own colours as
// its local table.
// usage: colour_gif OUT.gif DELAY DITHER FRAME...   (DITHER: none, ordered, diffuse)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzw/lzw.h"
#include "pictures/colourreduce.h"
#include "pictures/pictures.h"

namespace {

// Fills `image` from the named file, or prints the reason and returns false. The buffer iterators
// do not set the stream's eof flag, so a file that did not open is told by its failed state,
// before the decoder sees the empty bytes.
bool Read(const char *name, RgbaImage &image) {
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!in.eof() && !in.good()) reason = "cannot be read";
    if (reason.empty() && DecodeImage(bytes, image, reason)) return true;
    std::fprintf(stderr, "colour_gif: %s: %s\n", name, reason.c_str());
    return false;
}

// Low byte first, as GIF stores its 16-bit numbers: 320 (0x140) goes out as 0x40, 0x01.
void Put16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The least width whose table holds the colours, never under 1 because a GIF table has at least
// two entries: 2 colours give 1, 5 give 3, 256 give 8.
int BitsFor(size_t colours) {
    int bits = 1;
    while ((size_t{1} << bits) < colours) ++bits;
    return bits;
}

// A reader takes the table's length from its size field alone, so the table is filled up with
// black to 2^bits entries: 5 colours at 3 bits make 8 entries, 24 bytes.
void PutTable(std::vector<uint8_t> &out, const std::vector<uint32_t> &colours, int bits) {
    for (size_t k = 0; k < (size_t{1} << bits); ++k) {
        const uint32_t rgb = k < colours.size() ? colours[k] : 0;
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb));
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: colour_gif OUT.gif DELAY DITHER FRAME...\n");
        return 2;
    }
    ReduceOptions options;
    // Any other word, "diffuse" among them, keeps the dither that ReduceOptions starts with.
    if (std::strcmp(argv[3], "none") == 0) options.dither = Dither::None;
    else if (std::strcmp(argv[3], "ordered") == 0) options.dither = Dither::Ordered;
    ColourReducer reducer(options);
    RgbaImage image;
    uint32_t width = 0, height = 0;
    // Each frame is read twice, so that no more than one is held.
    for (int k = 4; k < argc; ++k) {
        if (!Read(argv[k], image)) return 1;
        // The first picture gives the size of the logical screen.
        if (k == 4) width = image.width, height = image.height;
        reducer.Survey(image);
    }
    // Plan comes after the last Survey and before SharedColours and Map, so the shared colours can
    // take account of every frame.
    reducer.Plan();
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, width);
    Put16(out, height);
    const int globalBits = BitsFor(reducer.SharedColours().size());
    // A global table is present (0x80), colour resolution is 8 bits (0x70), and the low three bits
    // hold the table's width less one: 256 colours give 0xf7.
    out.push_back(static_cast<uint8_t>(0xf0 | (globalBits - 1)));
    out.push_back(0);
    out.push_back(0);
    PutTable(out, reducer.SharedColours(), globalBits);
    // Only two or more frames get the looping extension; its last 16-bit number is the repeat
    // count, where 0 means without end.
    if (argc > 5) {
        const uint8_t loop[] = {0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
        out.insert(out.end(), loop, loop + sizeof loop);
    }
    const unsigned delay = static_cast<unsigned>(std::atoi(argv[2]));
    for (int k = 4; k < argc; ++k) {
        ReducedFrame frame;
        std::string reason;
        if (!Read(argv[k], image)) return 1;
        if (!reducer.Map(image, frame, reason)) {
            std::fprintf(stderr, "colour_gif: %s: %s\n", argv[k], reason.c_str());
            return 1;
        }
        // Graphic control: 0x04 leaves the frame in place when the next is drawn, and bit 0 says
        // that the transparent index below counts.
        out.insert(out.end(), {0x21, 0xf9, 4, static_cast<uint8_t>(0x04 | (frame.transparent >= 0 ? 1 : 0))});
        Put16(out, delay);
        out.push_back(static_cast<uint8_t>(frame.transparent >= 0 ? frame.transparent : 0));
        out.push_back(0);
        out.push_back(0x2c);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, image.width);
        Put16(out, image.height);
        // The indexes refer to whichever table the frame uses, so the code size must follow that
        // table's width.
        const int bits = frame.shared ? globalBits : BitsFor(frame.colours.size());
        out.push_back(frame.shared ? 0 : static_cast<uint8_t>(0x80 | (bits - 1)));
        if (!frame.shared) PutTable(out, frame.colours, bits);
        std::vector<uint8_t> data;
        LzwEncoder encoder(LzwCodeSizeForBits(bits), data);
        if (!encoder.Put(frame.indexes.data(), frame.indexes.size()) || !encoder.Finish()) {
            std::fprintf(stderr, "colour_gif: %s: the LZW encoder refused it\n", argv[k]);
            return 1;
        }
        out.push_back(static_cast<uint8_t>(LzwCodeSizeForBits(bits)));
        // GIF carries the data in sub-blocks of at most 255 bytes, each after its length: 600
        // bytes go as 255, 255 and 90. The zero after the loop ends the image.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3b);
    // The file is opened only once every frame is encoded, so an earlier failure leaves an
    // existing one untouched.
    std::FILE *file = std::fopen(argv[1], "wb");
    // Buffered bytes may fail to reach the disk as late as fclose, so its result counts too.
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "colour_gif: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
