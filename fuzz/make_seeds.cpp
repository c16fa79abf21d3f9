// Writes the seed corpus of the read harness, made with the test GIF builder.
#include <cstdio>
#include <string>
#include <vector>

#include "support/gifbuilder.h"

namespace {

bool Write(const std::string &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    {
        GifBuilder g;
        g.Header("GIF87a", 4, 4, 0x80).ColorTable(2, {0, 0, 0, 255, 255, 255}).SimpleImage(4, 4, PatternBytes(20)).Trailer();
        ok &= Write(dir, "bw.gif", g.Get());
    }
    {
        GifBuilder g;
        g.Header("GIF89a", 10, 10, 0xF7).ColorTable(256).Application().GraphicControl(4, 10)
            .Comment("seed").Descriptor(1, 2, 8, 8, 0x83).ColorTable(16).Data(4, PatternBytes(600), {100, 255})
            .GraphicControl().Descriptor(0, 0, 10, 10, 0x40).Data(8, PatternBytes(300)).PlainText().Trailer();
        ok &= Write(dir, "anim.gif", g.Get());
    }
    {
        GifBuilder g;
        g.Header("GIF89a", 3, 3, 0x00).Extension(0x42, {{1, 2, 3}}).SimpleImage(3, 3, PatternBytes(5))
            .SimpleImage(3, 3, {}).Trailer();
        ok &= Write(dir, "plain.gif", g.Get());
    }
    return ok ? 0 : 1;
}
