// The colour bench's measure of a GIF's frames against their sources:
// both as concatenated binary PPMs (P6, maxval 255), frame by frame.
// Prints the number of frames, their mean SSIM and mean blurred PSNR.
// usage: colour_metric SOURCE.ppms TEST.ppms
#include <cstdio>
#include <fstream>
#include <string>

#include "colourmetric.h"

namespace {

bool ReadPpm(std::istream &in, RgbFrame &frame) {
    std::string magic;
    unsigned maxval = 0;
    if (!(in >> magic >> frame.width >> frame.height >> maxval) || magic != "P6" || maxval != 255) return false;
    in.get();
    frame.rgb.resize(size_t{frame.width} * frame.height * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char *>(frame.rgb.data()), static_cast<std::streamsize>(frame.rgb.size())));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: colour_metric SOURCE.ppms TEST.ppms\n");
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary), test(argv[2], std::ios::binary);
    double ssim = 0, psnr = 0;
    size_t frames = 0;
    RgbFrame a, b;
    while (ReadPpm(source, a)) {
        if (!ReadPpm(test, b) || a.width != b.width || a.height != b.height) {
            std::fprintf(stderr, "colour_metric: frame %zu of %s is missing or of another size\n", frames + 1, argv[2]);
            return 1;
        }
        ssim += FrameSsim(a, b);
        psnr += BlurredPsnr(a, b);
        ++frames;
    }
    if (frames == 0) {
        std::fprintf(stderr, "colour_metric: no frames in %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu %.4f %.2f\n", frames, ssim / frames, psnr / frames);
    return 0;
}
