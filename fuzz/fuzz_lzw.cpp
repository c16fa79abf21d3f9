// Decodes arbitrary bytes as one image's LZW data the way a host does, fed
// in pieces, and checks what the decoder hands out: rows in order, inside
// the image, pixels below the clear code; for images of up to a mebipixel,
// the outcome and pixels of the plain decoder (which spells every string out
// of the table), in stream order and placed as the picture. A stream that
// decodes fully is encoded again and must decode to the same pixels.
//
// Input: code size byte (any value, so unusable sizes are tried too), width
// and height (16 bits each, little-endian), a byte of piece size and
// interlace flag, then the LZW bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lzw/lzw.h"
#include "support/lzw_codes.h"

namespace {

constexpr size_t HeaderBytes = 6;
constexpr uint64_t MaxKeptPixels = 1u << 20;

struct Seen {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t clear = 0;
    uint32_t rows = 0;
    uint64_t pixels = 0;
    bool partialRowSeen = false;
    bool keep = false;
    std::vector<uint8_t> kept;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

void OnRow(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
    auto *seen = static_cast<Seen *>(context);
    Check(!seen->partialRowSeen);  // a short row is the last one handed out
    Check(row == seen->rows && row < seen->height && count > 0 && count <= seen->width);
    for (uint32_t k = 0; k < count; ++k) Check(pixels[k] < seen->clear);
    if (count < seen->width) seen->partialRowSeen = true;
    ++seen->rows;
    seen->pixels += count;
    if (seen->keep) seen->kept.insert(seen->kept.end(), pixels, pixels + count);
}

LzwStatus DecodeInPieces(int codeSize, Seen &seen, const uint8_t *data, size_t size, size_t piece) {
    LzwDecoder decoder(codeSize, seen.width, seen.height, OnRow, &seen);
    for (size_t at = 0; at < size; at += piece) {
        if (!decoder.Feed(data + at, piece < size - at ? piece : size - at)) break;
    }
    const LzwStatus status = decoder.Finish();
    Check(decoder.Ended() && decoder.PixelsDecoded() == seen.pixels);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HeaderBytes) return 0;
    const int codeSize = data[0];
    Seen seen;
    seen.width = data[1] | (data[2] << 8);
    seen.height = data[3] | (data[4] << 8);
    seen.clear = 1u << (codeSize & 15);
    const size_t piece = 1 + (data[5] & 0x7F);
    const bool interlaced = (data[5] & 0x80) != 0;
    const uint64_t total = static_cast<uint64_t>(seen.width) * seen.height;
    seen.keep = total <= MaxKeptPixels;
    const uint8_t *lzw = data + HeaderBytes;
    const size_t lzwSize = size - HeaderBytes;

    const LzwStatus status = DecodeInPieces(codeSize, seen, lzw, lzwSize, piece);
    const bool usable = codeSize >= LzwMinCodeSize && codeSize <= LzwMaxCodeSize;
    Check(usable == (status != LzwStatus::Unusable));
    Check(seen.pixels <= total);
    Check((status == LzwStatus::Ok) == (usable && seen.pixels == total));

    if (seen.keep) {
        const LzwPlainResult plain = LzwPlainDecode(codeSize, seen.width, seen.height, lzw, lzwSize);
        Check(plain.status == status && plain.pixels == seen.kept);
        // The whole-picture decoder places the same pixels.
        if (usable) {
            LzwPicture picture(codeSize, seen.width, seen.height, interlaced);
            picture.Feed(lzw, lzwSize);
            Check(picture.Finish() == status && picture.PixelsDecoded() == seen.pixels);
            std::vector<uint8_t> placed(static_cast<size_t>(total), 0);
            for (size_t at = 0; at < plain.pixels.size(); at += seen.width) {
                const uint32_t row = static_cast<uint32_t>(at / seen.width);
                const uint32_t y = interlaced ? LzwInterlacedRow(row, seen.height) : row;
                const size_t n = plain.pixels.size() - at < seen.width ? plain.pixels.size() - at : seen.width;
                std::copy(plain.pixels.begin() + static_cast<long>(at), plain.pixels.begin() + static_cast<long>(at + n),
                          placed.begin() + static_cast<long>(size_t{y} * seen.width));
            }
            Check(picture.Pixels() == placed);
        }
    }

    if (status == LzwStatus::Ok && seen.keep) {
        std::vector<uint8_t> again;
        LzwEncoder encoder(codeSize, again);
        Check(encoder.Put(seen.kept.data(), seen.kept.size()) && encoder.Finish());
        Seen second;
        second.width = seen.width;
        second.height = seen.height;
        second.clear = seen.clear;
        second.keep = true;
        Check(DecodeInPieces(codeSize, second, again.data(), again.size(), again.size() + 1) == LzwStatus::Ok);
        Check(second.kept == seen.kept);
    }
    return 0;
}
