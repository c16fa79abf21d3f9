// A GIF page's indexes as a PNG: the form its picture takes (palette, grey
// or RGB) and the encoder that turns its LZW bytes into the PNG's, row by
// row as they decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lzw/lzw.h"
#include "pictures/pngwriter.h"

class WorkerPool;

// The colour of each of the 256 indexes, three bytes each: the colour
// table's entry (0xRRGGBB each), black past it; without a table the grey
// level the photometric value gives (0 white is zero, 1 black is zero,
// otherwise the index itself).
std::vector<uint8_t> IndexColours(const std::vector<uint32_t> &table, int bits, int32_t photometric);

// How a page's indexes become a PNG: its form and, for each index, the
// samples written (one, or three for RGB).
struct PageForm {
    PngFormat png;
    std::vector<uint8_t> samples;  // 256 x the samples of a pixel
};

// A page with a colour table is a palette PNG of its table at the page's
// depth, its indexes as they are; without one a grey PNG of the levels the
// photometric value gives, at the page's depth where those levels are the
// depth's own, else at 8 bits; with `rgb` an 8-bit RGB PNG of the colours.
// A palette page's transparent index becomes the PNG's tRNS. The size is
// the caller's to set.
// `reach`: how many indexes the page's pixels name (the highest one plus
// one); 0 when not known, then every index the code size can name counts.
// A palette holds the table's own entries, padded with black only up to
// that reach, at the depth that holds them.
PageForm FormOf(const std::vector<uint32_t> &table, int bits, int32_t photometric, bool rgb,
                const std::optional<int32_t> &transparent, size_t reach = 0);

// What a page's tags say of its picture, read before its bytes.
struct PagePicture {
    int32_t number = 0;
    int32_t bits = 0;
    bool interlaced = false;
    PageForm form;

    uint64_t Pixels() const { return uint64_t{form.png.width} * form.png.height; }
};

class PageRows;

// A page's LZW bytes into PNG bytes for a sink.
class PageEncoder {
public:
    PageEncoder(const PagePicture &picture, PngSink &sink, int level, WorkerPool *deflaters);
    ~PageEncoder();
    PageEncoder(const PageEncoder &) = delete;
    PageEncoder &operator=(const PageEncoder &) = delete;

    bool Begin(std::string &reason);
    // False once the PNG cannot be written, with the reason.
    bool Feed(const uint8_t *data, size_t size, std::string &reason);
    bool Finish(std::string &reason);
    LzwStatus Status() const { return status_; }
    uint64_t PixelsDecoded() const { return decoder_.PixelsDecoded(); }

private:
    const PagePicture &picture_;
    PngWriter writer_;
    std::unique_ptr<PageRows> rows_;
    LzwDecoder decoder_;
    LzwStatus status_ = LzwStatus::Ok;
};
