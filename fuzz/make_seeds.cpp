// Writes the seed corpora of the harnesses, made with the test GIF builder
// and the host's LZW encoder: GIF files for the read harness, write programs
// for the write harness, LZW streams for the LZW harness (the encoder's, and
// codes whose strings outgrow the decoder's window).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzw/lzw.h"
#include "support/gifbuilder.h"
#include "support/lzw_codes.h"

namespace {

bool Write(const std::string &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> GifSeeds() {
    std::vector<Seed> seeds;
    {
        GifBuilder g;
        g.Header("GIF87a", 4, 4, 0x80).ColorTable(2, {0, 0, 0, 255, 255, 255}).SimpleImage(4, 4, PatternBytes(20)).Trailer();
        seeds.push_back({"bw.gif", g.Get()});
    }
    {
        GifBuilder g;
        g.Header("GIF89a", 10, 10, 0xF7).ColorTable(256).Application().GraphicControl(4, 10)
            .Comment("seed").Descriptor(1, 2, 8, 8, 0x83).ColorTable(16).Data(4, PatternBytes(600), {100, 255})
            .GraphicControl().Descriptor(0, 0, 10, 10, 0x40).Data(8, PatternBytes(300)).PlainText().Trailer();
        seeds.push_back({"anim.gif", g.Get()});
        // Cut inside the second image's data, inside a colour table, and
        // right after an extension.
        for (const size_t at : {g.Size() - 40, size_t{13 + 300}, size_t{13 + 768 + 19}}) {
            seeds.push_back({"anim-cut" + std::to_string(at) + ".gif", g.Truncated(at)});
        }
    }
    {
        GifBuilder g;
        g.Header("GIF89a", 3, 3, 0x00).Extension(0x42, {{1, 2, 3}}).SimpleImage(3, 3, PatternBytes(5))
            .SimpleImage(3, 3, {}).Trailer();
        seeds.push_back({"plain.gif", g.Get()});
    }
    {
        // A 256-entry local table, 1-byte sub-blocks, a second image with a
        // 1-bit black-and-white local table.
        GifBuilder g;
        g.Header("GIF89a", 40000, 2, 0x21).Descriptor(10, 20, 40000, 2, 0xC7).ColorTable(256)
            .Data(8, PatternBytes(40), std::vector<int>(40, 1))
            .Descriptor(0, 0, 1, 1, 0x80).ColorTable(2, {0, 0, 0, 255, 255, 255}).Data(2, PatternBytes(3)).Trailer();
        seeds.push_back({"tables.gif", g.Get()});
    }
    {
        // Every detail: loop blocks of both identifiers, comments before and
        // between images, graphic control blocks of every field, one of a
        // bad size, one before a plain text block.
        GifBuilder g;
        g.Header("GIF89a", 6, 6, 0x91, 2, 49).ColorTable(4)
            .Extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 3, 0}})
            .Extension(0xFF, {{'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'}, {1, 4, 0}}).Comment("one")
            .GraphicControl(0x0F, 300, 2).Descriptor(1, 1, 4, 4, 0).Data(2, PatternBytes(12)).Comment("two")
            .Bytes({0x21, 0xF9, 5, 1, 2, 3, 4, 0}).Descriptor(0, 0, 6, 6, 0).Data(2, PatternBytes(20))
            .GraphicControl(1, 5, 1).PlainText().Descriptor(2, 2, 2, 2, 0).Data(2, PatternBytes(4)).Trailer();
        seeds.push_back({"details.gif", g.Get()});
        seeds.push_back({"details-cut.gif", g.Truncated(g.Size() / 2)});
    }
    {
        // More images than the page index holds.
        GifBuilder g;
        g.Header("GIF87a", 1, 1, 0x80).ColorTable(2);
        for (int k = 0; k < 260; ++k) g.SimpleImage(1, 1, {static_cast<uint8_t>(k)});
        g.Trailer();
        seeds.push_back({"many.gif", g.Get()});
    }
    return seeds;
}

// Programs of the write harness (see fuzz_write.cpp): a mode byte, the
// number of a failing I/O call when the mode asks for one, for an existing
// file its length and bytes, then operations.
constexpr uint8_t OpOpenNext = 0, OpTags = 1, OpWrite = 2, OpClose = 3;

void PutWord(std::vector<uint8_t> &p, uint16_t v) {
    p.push_back(static_cast<uint8_t>(v & 0xFF));
    p.push_back(static_cast<uint8_t>(v >> 8));
}

// Tags: bits, width, height, photometric 3 and a colour map of 3 x 2^bits.
void PutPage(std::vector<uint8_t> &p, uint8_t bits, uint16_t width, uint16_t height, uint16_t bytes) {
    p.insert(p.end(), {OpOpenNext, OpTags, 0x1F, static_cast<uint8_t>(bits - 1), 1});
    PutWord(p, width);
    p.push_back(1);
    PutWord(p, height);
    p.push_back(3);
    PutWord(p, static_cast<uint16_t>(3 << bits));
    p.push_back(OpWrite);
    PutWord(p, bytes);
    p.push_back(OpClose);
}

std::vector<Seed> WriteSeeds(const std::vector<Seed> &gifs) {
    std::vector<Seed> seeds;
    {
        std::vector<uint8_t> p = {0};
        PutPage(p, 8, 10, 20, 1000);
        PutPage(p, 4, 30, 5, 256);
        PutPage(p, 1, 3, 3, 0);
        seeds.push_back({"new3.bin", p});
    }
    {
        // Page 1, then page 1 again while it is the last one, left open.
        std::vector<uint8_t> p = {0};
        PutPage(p, 2, 4, 4, 300);
        p.insert(p.end(), {OpOpenNext | 4, OpWrite, 10, 0});
        seeds.push_back({"rewrite1.bin", p});
    }
    for (const Seed &gif : gifs) {
        if (gif.bytes.size() > 0xFFFF || gif.name.find("cut") != std::string::npos) continue;
        // Append a page; rewrite the last page in place; change only tags.
        for (const uint8_t variant : {0, 1, 2}) {
            std::vector<uint8_t> p = {1};
            PutWord(p, static_cast<uint16_t>(gif.bytes.size()));
            p.insert(p.end(), gif.bytes.begin(), gif.bytes.end());
            if (variant == 0) PutPage(p, 3, 7, 7, 500);
            if (variant == 1) p.insert(p.end(), {OpOpenNext | 4, OpTags, 0x02, 0, 9, 0, OpWrite, 77, 0, OpClose});
            if (variant == 2) p.insert(p.end(), {OpOpenNext | 8, OpTags, 0x04, 0, 9, 0, OpClose});
            seeds.push_back({"on-" + gif.name + "-" + std::to_string(variant) + ".bin", p});
        }
    }
    {
        // Asking for the details: a loop count, background, aspect and
        // comment, and graphic control tags on each page.
        std::vector<uint8_t> p = {0x20, 0x0F, 0, 5, 0, 0, 1, 0, 0, 49, 0, 4, 'f', 'u', 'z', 'z'};
        // Each page's tag change is followed by its graphic control byte and
        // a value per tag it names: 4, 3 and then 2 of them.
        const std::vector<std::vector<uint8_t>> controls = {{0x0F, 1, 2, 3, 1}, {0x07, 4, 5, 6}, {0x03, 2, 9}};
        for (const std::vector<uint8_t> &control : controls) {
            PutPage(p, 2, 4, 4, 100);
            p.insert(p.end() - 4, control.begin(), control.end());
        }
        seeds.push_back({"details.bin", p});
        for (const Seed &gif : gifs) {
            if (gif.name != "details.gif" && gif.name != "anim.gif") continue;
            std::vector<uint8_t> q = {0x21};
            PutWord(q, static_cast<uint16_t>(gif.bytes.size()));
            q.insert(q.end(), gif.bytes.begin(), gif.bytes.end());
            q.push_back(0);  // no document details on a file that has its header
            PutPage(q, 2, 4, 4, 60);
            q.insert(q.end() - 4, {0x03, 7, 25});
            seeds.push_back({"details-on-" + gif.name + ".bin", q});
        }
    }
    // The same programs on a disk that fails one call, outright (mode bit 1)
    // or with a short transfer (bit 2), in a process killed before the call
    // (bit 3) and on a disk that dies at it (bit 4): early, in the middle
    // and late.
    const size_t plain = seeds.size();
    for (size_t i = 0; i < plain; ++i) {
        for (const uint16_t call : {0, 5, 17, 40}) {
            for (const uint8_t fault : {2, 6, 0x0A, 0x12}) {
                std::vector<uint8_t> p = seeds[i].bytes;
                p[0] = static_cast<uint8_t>(p[0] | fault);
                p.insert(p.begin() + 1, {static_cast<uint8_t>(call & 0xFF), static_cast<uint8_t>(call >> 8)});
                seeds.push_back({"fail" + std::to_string(call) + "-" + std::to_string(fault) + "-" + seeds[i].name, p});
            }
        }
    }
    return seeds;
}

// Inputs of the LZW harness: code size, width, height, piece size and
// interlace flag, then the codec's own encoding of an image.
std::vector<Seed> LzwSeeds() {
    struct Image {
        int codeSize;
        uint16_t width;
        uint16_t height;
        uint8_t pieceAndInterlace;
        int runs;  // 0: noise
    };
    constexpr Image Images[] = {{2, 8, 8, 0, 3}, {4, 31, 7, 0x86, 0}, {8, 64, 40, 254, 0}, {8, 300, 20, 0x10, 9},
                                {3, 5, 1, 0, 1}};
    std::vector<Seed> seeds;
    uint32_t state = 12345;
    for (const Image &im : Images) {
        std::vector<uint8_t> pixels(static_cast<size_t>(im.width) * im.height);
        uint8_t value = 0;
        for (uint8_t &p : pixels) {
            state = state * 1103515245u + 12345u;
            if (im.runs == 0 || (state >> 16) % static_cast<uint32_t>(im.runs) == 0) value = static_cast<uint8_t>((state >> 8) % (1u << im.codeSize));
            p = value;
        }
        std::vector<uint8_t> seed = {static_cast<uint8_t>(im.codeSize), static_cast<uint8_t>(im.width),
                                     static_cast<uint8_t>(im.width >> 8), static_cast<uint8_t>(im.height),
                                     static_cast<uint8_t>(im.height >> 8), im.pieceAndInterlace};
        LzwEncoder encoder(im.codeSize, seed);
        if (!encoder.Put(pixels.data(), pixels.size()) || !encoder.Finish()) continue;
        seeds.push_back({"lzw-" + std::to_string(im.codeSize) + "-" + std::to_string(im.width) + "x" +
                             std::to_string(im.height) + ".bin", seed});
    }
    // A chain of entries each naming the one before it and a pixel more,
    // long enough for the window to move on, then codes of those entries at
    // random, most of which the window has left behind, as many codes as
    // the longest input the harness is run with holds (scripts/fuzz.sh).
    // Fails when the chain falls short, which would leave that path unseeded.
    struct Moving {
        int codeSize;
        uint16_t width;
        uint16_t height;
        uint8_t pieceAndInterlace;
        uint32_t chain;
    };
    constexpr Moving Movings[] = {{8, 1000, 1000, 0x3F, 900}, {2, 16, 65535, 0x80, 1200}, {5, 700, 1400, 0xFF, 800}};
    constexpr size_t MaxInput = 8192;
    constexpr size_t MaxCodes = (MaxInput - 6) * 8 / 12;  // codes are at most 12 bits wide
    for (const Moving &m : Movings) {
        const uint32_t clear = 1u << m.codeSize;
        std::vector<uint32_t> codes = {clear, 1};
        for (uint32_t k = 0; k < m.chain; ++k) codes.push_back(clear + 2 + k);
        while (codes.size() < MaxCodes) {
            state = state * 1103515245u + 12345u;
            codes.push_back(clear + 2 + (state >> 8) % m.chain);
        }
        const std::vector<uint8_t> lzw = LzwCodeWriter(m.codeSize).Codes(codes).Bytes();
        const LzwPlainResult plain = LzwPlainDecode(m.codeSize, m.width, m.height, lzw.data(), lzw.size());
        if (plain.pixels.size() <= size_t{LzwDecoder::History} + LzwDecoder::Run + m.width) {
            std::fprintf(stderr, "the moving-window seed of code size %d decodes to only %zu pixels\n", m.codeSize,
                         plain.pixels.size());
            std::exit(1);
        }
        std::vector<uint8_t> seed = {static_cast<uint8_t>(m.codeSize), static_cast<uint8_t>(m.width),
                                     static_cast<uint8_t>(m.width >> 8), static_cast<uint8_t>(m.height),
                                     static_cast<uint8_t>(m.height >> 8), m.pieceAndInterlace};
        seed.insert(seed.end(), lzw.begin(), lzw.end());
        seeds.push_back({"lzw-moving-" + std::to_string(m.codeSize) + "-" + std::to_string(m.width) + "x" +
                             std::to_string(m.height) + ".bin", seed});
    }
    return seeds;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds READ-DIR WRITE-DIR LZW-DIR\n");
        return 2;
    }
    bool ok = true;
    const std::vector<Seed> gifs = GifSeeds();
    for (const Seed &s : gifs) ok &= Write(argv[1], s.name, s.bytes);
    for (const Seed &s : WriteSeeds(gifs)) ok &= Write(argv[2], s.name, s.bytes);
    for (const Seed &s : LzwSeeds()) ok &= Write(argv[3], s.name, s.bytes);
    return ok ? 0 : 1;
}
