// LZW codes written as a GIF decoder reads them, random streams of valid
// codes, and a decoder written as plainly as it can be (the table spelt out
// entry by entry, every pixel kept) for the host's decoder to be held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "lzw/lzw.h"

// Codes packed as a GIF decoder reads them: the width of each follows the
// table the decoder builds, one entry per code after the first since a
// clear, the width growing when the next entry reaches a power of two.
class LzwCodeWriter {
public:
    explicit LzwCodeWriter(int codeSize) : codeSize_(codeSize) { Reset(); }
    LzwCodeWriter &Codes(std::initializer_list<uint32_t> codes);
    LzwCodeWriter &Codes(const std::vector<uint32_t> &codes);
    LzwCodeWriter &Code(uint32_t code);
    // Bits of any value at the current width, outside the table's rules.
    LzwCodeWriter &Raw(uint32_t value, int width);
    // The codes, the last byte padded with zero bits.
    std::vector<uint8_t> Bytes() const;
    // Only the bytes every bit of which is written: a stream cut short,
    // whose padding cannot read as one more code.
    std::vector<uint8_t> Cut() const { return out_; }

private:
    void Reset();
    void Put(uint32_t value, int width);

    int codeSize_;
    int bits_ = 0;
    uint32_t next_ = 0;
    bool afterClear_ = true;
    uint64_t acc_ = 0;
    int count_ = 0;
    std::vector<uint8_t> out_;
};

// `count` codes a decoder accepts, drawn from `seed`: after a clear a single
// pixel, then about `making` percent the code of the entry being made (the
// previous string and its first pixel, which makes strings grow), a few
// single pixels and otherwise any entry of the table, old ones as likely as
// new. A clear every `clearEvery` codes (0: never; the table fills and stays
// full).
std::vector<uint32_t> LzwRandomCodes(int codeSize, size_t count, uint32_t seed, int making, size_t clearEvery);

struct LzwPlainResult {
    LzwStatus status = LzwStatus::Short;
    std::vector<uint8_t> pixels;  // in stream order, at most width x height
};

// One image's LZW bytes decoded as GIF decoders do: the outcome and the
// pixels up to the code that ended it.
LzwPlainResult LzwPlainDecode(int codeSize, uint32_t width, uint32_t height, const uint8_t *data, size_t size);
