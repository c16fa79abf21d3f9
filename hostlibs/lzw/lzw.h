// The host's LZW codec in its GIF variant: what turns a page's LZW bytes,
// as the driver hands them out, into rows of colour indexes, and rows of
// colour indexes into the LZW bytes the driver frames into a file.
//
// Codes are 3 to 12 bits wide, packed from the least significant bit of
// each byte. The code size (2 to 8) puts the clear code at 2^size and the
// end code right after it; the first free table entry follows the end code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/gifformat.h"

constexpr int LzwMinCodeSize = 2;
constexpr int LzwMaxCodeSize = 8;
constexpr int LzwMaxCodes = 4096;  // 12-bit codes
// GIF images are at most 65535 pixels wide and high.
constexpr uint32_t LzwMaxWidth = 65535;

// The code size a host derives from bits per sample: 1-bit images are coded
// with size 2, as GIF has no smaller one.
constexpr int LzwCodeSizeForBits(int bits) { return GifCodeSizeFor(bits); }

enum class LzwStatus {
    Ok,        // every pixel of the image decoded
    Short,     // the stream ended, or its end code came, before the last pixel
    BadCode,   // a code that names no entry of the table (pixels before it stand)
    Unusable,  // a code size outside 2 .. 8, or a width above 65535: nothing decoded
};

const char *LzwStatusText(LzwStatus status);

// Receives each row as it completes, in stream order (row 0, 1, ...; for an
// interlaced image LzwInterlacedRow says where a row belongs). `count` is the
// width, except for the last row of a stream that ended inside it: then it
// is how many of the row's pixels were decoded. `pixels` is valid only
// during the call.
using LzwRowSink = void (*)(void *context, uint32_t row, const uint8_t *pixels, uint32_t count);

// Decodes one image from bytes fed in pieces of any size. Whatever the bytes,
// it hands out at most width x height pixels. Beside the code table it holds
// a window of the pixels it decoded last, the whole image when that is small
// and otherwise at most History + Run + a row and some 4 KiB: strings are
// copied from where they were written last, and spelt out entry by entry
// only once the window has moved past that. Rows are handed out from the
// window.
class LzwDecoder {
public:
    LzwDecoder(int codeSize, uint32_t width, uint32_t height, LzwRowSink sink, void *context);
    LzwDecoder(const LzwDecoder &) = delete;
    LzwDecoder &operator=(const LzwDecoder &) = delete;

    // Decodes `size` more bytes. False once decoding has ended (the last
    // pixel, the end code or a bad code): the rest of the stream is ignored.
    bool Feed(const uint8_t *data, size_t size);
    // No more bytes: hands out a row the stream ended in and returns the
    // outcome. Later calls return the same.
    LzwStatus Finish();
    bool Ended() const { return ended_; }
    uint64_t PixelsDecoded() const;

    // The pixels before the current row that a window keeps when it moves
    // on, and how far it runs beyond them and a row before it does.
    static constexpr uint32_t History = 64 * 1024;
    static constexpr uint32_t Run = 192 * 1024;

private:
    void RowsDone();
    void Slide();
    void End(LzwStatus status);
    void Walk(uint32_t code, uint32_t length, uint8_t *to) const;

    // Entry k is the string at window_[at], where it was written last (Gone
    // once the window has moved past it), of `length` pixels; also the
    // string of entry `prefix` followed by suffix_[k], spelt out from there
    // when it is gone. The single pixels are at the start of the window.
    struct Entry {
        uint32_t at;
        uint16_t length;
        uint16_t prefix;
    };

    // What decoding moves on; Feed works on a copy in locals, as a pixel
    // store may alias any member, which would then be read again after each.
    struct Cursor {
        uint64_t bits = 0;  // unread bits, the oldest lowest
        uint32_t bitCount = 0;
        uint32_t codeBits = 0;
        uint32_t next = 0;
        int32_t prev = -1;  // -1: no code since the last clear
        // Where the previous code's string starts in the window, its length.
        uint32_t prevAt = 0;
        uint32_t prevLength = 0;
        // The next pixel goes to window_[out]; the current row ends at rowEnd.
        size_t out = 0;
        size_t rowEnd = 0;
    };

    LzwRowSink sink_;
    void *context_;
    uint32_t width_;
    uint32_t height_;
    uint32_t codeSize_;
    uint32_t clear_;
    uint32_t row_ = 0;  // rows handed out
    bool ended_ = false;
    LzwStatus status_ = LzwStatus::Short;
    Cursor c_;
    // The single pixels, then decoded pixels in stream order; past
    // rowsLimit_ no row starts without the window moving on. A string is
    // written whole, up to LzwMaxCodes and a word past the current row.
    std::vector<uint8_t> window_;
    size_t rowsLimit_ = 0;
    Entry entries_[LzwMaxCodes];
    uint8_t suffix_[LzwMaxCodes];
};

// Encodes one image's pixels, put in pieces of any size, and appends the LZW
// bytes to `out`, which the caller may drain between calls. It writes a
// clear code first and whenever the table is full, as giflib does.
class LzwEncoder {
public:
    LzwEncoder(int codeSize, std::vector<uint8_t> &out);
    LzwEncoder(const LzwEncoder &) = delete;
    LzwEncoder &operator=(const LzwEncoder &) = delete;

    // False, taking none of the pixels from the first that is at or above
    // the clear code on, when a pixel cannot be coded at this size or the
    // size is unusable; the encoder then takes nothing more.
    bool Put(const uint8_t *pixels, size_t count);
    // Writes the last code and the end code and pads the last byte. False
    // when the encoder had failed; later calls do nothing.
    bool Finish();

private:
    void Output(uint32_t code);
    void ClearTable();
    bool Find(uint32_t key, uint32_t &code) const;
    void Insert(uint32_t key, uint32_t code);

    static constexpr uint32_t HashSize = 8192;
    static constexpr uint32_t Empty = 0xFFFFFFFF;

    std::vector<uint8_t> &out_;
    uint32_t codeSize_;
    uint32_t clear_;
    uint32_t codeBits_ = 0;
    uint32_t next_ = 0;
    int32_t current_ = -1;  // the code of the string matched so far; -1: none yet
    uint64_t bits_ = 0;
    uint32_t bitCount_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    uint32_t keys_[HashSize];  // prefix code << 8 | pixel, or Empty
    uint16_t codes_[HashSize];
};

// The picture row that stream row `streamRow` of an interlaced image of
// `height` rows fills: the four passes take every 8th row from row 0, every
// 8th from row 4, every 4th from row 2, then every 2nd from row 1. `height`
// for a stream row past the image.
uint32_t LzwInterlacedRow(uint32_t streamRow, uint32_t height);

// A whole image decoded into one buffer of width x height colour indexes in
// picture order (interlaced rows put in place), for hosts that want the
// picture at once. Pixels the stream did not reach stay 0.
class LzwPicture {
public:
    LzwPicture(int codeSize, uint32_t width, uint32_t height, bool interlaced);
    bool Feed(const uint8_t *data, size_t size) { return decoder_.Feed(data, size); }
    LzwStatus Finish() { return decoder_.Finish(); }
    uint64_t PixelsDecoded() const { return decoder_.PixelsDecoded(); }
    const std::vector<uint8_t> &Pixels() const { return pixels_; }

private:
    static void PutRow(void *context, uint32_t row, const uint8_t *pixels, uint32_t count);

    uint32_t width_;
    uint32_t height_;
    bool interlaced_;
    std::vector<uint8_t> pixels_;
    LzwDecoder decoder_;
};
