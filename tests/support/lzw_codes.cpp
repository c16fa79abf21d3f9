/*
 * Packs LZW codes into bytes, draws random valid code streams, and decodes a stream in the
 * plainest way. The three keep the same table count: it starts two past the clear code, the first
 * code after a clear adds no entry, and each later one adds one until the table is full. Writer
 * and decoder must widen their codes at the same step, or every later code is read at the wrong
 * bit.
 */
#include "support/lzw_codes.h"

#include <algorithm>

LzwCodeWriter &LzwCodeWriter::Codes(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) Code(c);
    return *this;
}

LzwCodeWriter &LzwCodeWriter::Codes(const std::vector<uint32_t> &codes) {
    for (uint32_t c : codes) Code(c);
    return *this;
}

LzwCodeWriter &LzwCodeWriter::Code(uint32_t code) {
    // Written at the old width first, since the decoder reads a code before it adds the entry that
    // may widen the next one.
    Put(code, bits_);
    const uint32_t clear = 1u << codeSize_;
    if (code == clear) {
        Reset();
    } else if (code != clear + 1) {
        // With code size 2, a clear sets next_ to 6 and the width to 3. The first code adds
        // nothing, the second makes next_ 7, the third makes it 8, so the fourth is written with 4
        // bits.
        if (afterClear_) {
            afterClear_ = false;
        } else if (next_ < LzwMaxCodes && ++next_ == (1u << bits_) && bits_ < 12) {
            ++bits_;
        }
    }
    return *this;
}

LzwCodeWriter &LzwCodeWriter::Raw(uint32_t value, int width) {
    // Leaves next_ and the current width as they are, so later codes go on as if these bits were
    // not there.
    Put(value, width);
    return *this;
}

std::vector<uint8_t> LzwCodeWriter::Bytes() const {
    std::vector<uint8_t> out = out_;
    if (count_ > 0) out.push_back(static_cast<uint8_t>(acc_));
    return out;
}

void LzwCodeWriter::Reset() {
    bits_ = codeSize_ + 1;
    next_ = (1u << codeSize_) + 2;
    afterClear_ = true;
}

void LzwCodeWriter::Put(uint32_t value, int width) {
    // Low bits go first: 4, 5 and 1 at 3 bits each give the byte 0x6C and leave one bit waiting.
    // `value` must fit in `width`, or its upper bits mix into the next code.
    acc_ |= static_cast<uint64_t>(value) << count_;
    count_ += width;
    for (; count_ >= 8; count_ -= 8, acc_ >>= 8) out_.push_back(static_cast<uint8_t>(acc_));
}

std::vector<uint32_t> LzwRandomCodes(int codeSize, size_t count, uint32_t seed, int making, size_t clearEvery) {
    const uint32_t clear = 1u << codeSize;
    uint32_t state = seed * 2654435761u + 1;
    const auto draw = [&state](uint32_t n) {
        // Unsigned arithmetic wraps, so a seed gives the same stream on every platform. `n` must
        // not be 0.
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) % n;
    };
    std::vector<uint32_t> codes;
    uint32_t next = clear + 2;
    bool afterClear = true;
    for (size_t k = 0; k < count; ++k) {
        if (clearEvery && k > 0 && k % clearEvery == 0) {
            codes.push_back(clear);
            next = clear + 2;
            afterClear = true;
            continue;
        }
        uint32_t code;
        const uint32_t roll = draw(100);
        // Right after a clear only a pixel is valid. For the code after that the table is still
        // empty, so it is the entry being made or a pixel, and the draw from old entries below
        // never gets a range of 0.
        if (afterClear || next == clear + 2 || roll >= 95) {
            code = afterClear ? draw(clear) : (roll >= 95 ? draw(clear) : next);
        } else if (roll < static_cast<uint32_t>(making) && next < LzwMaxCodes) {
            code = next;
        } else {
            code = clear + 2 + draw(next - (clear + 2));
        }
        codes.push_back(code);
        if (afterClear) {
            afterClear = false;
        } else if (next < LzwMaxCodes) {
            ++next;
        }
    }
    return codes;
}

LzwPlainResult LzwPlainDecode(int codeSize, uint32_t width, uint32_t height, const uint8_t *data, size_t size) {
    LzwPlainResult r;
    if (codeSize < LzwMinCodeSize || codeSize > LzwMaxCodeSize || width > LzwMaxWidth) {
        r.status = LzwStatus::Unusable;
        return r;
    }
    const uint64_t total = static_cast<uint64_t>(width) * height;
    if (total == 0) {
        r.status = LzwStatus::Ok;
        return r;
    }
    const uint32_t clear = 1u << codeSize;
    std::vector<uint32_t> prefix(LzwMaxCodes), suffix(LzwMaxCodes);
    uint32_t codeBits = codeSize + 1;
    uint32_t next = clear + 2;
    int64_t prev = -1;
    std::vector<uint8_t> string;
    const auto spell = [&](uint32_t code) {
        string.clear();
        // Following the prefixes yields the last pixel first, hence the reverse. The walk ends
        // because a prefix is always a lower code than its entry.
        for (; code >= clear; code = prefix[code]) string.push_back(static_cast<uint8_t>(suffix[code]));
        string.push_back(static_cast<uint8_t>(code));
        std::reverse(string.begin(), string.end());
    };
    for (uint64_t bit = 0; bit + codeBits <= uint64_t{size} * 8;) {
        uint32_t code = 0;
        for (uint32_t k = 0; k < codeBits; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1u) << k;
        if (code == clear) {
            codeBits = codeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        // The end code before the image is full leaves the initial status, as does running out of
        // data.
        if (code == clear + 1) return r;  // Short
        if ((prev < 0 && code > clear) || code > next) {
            r.status = LzwStatus::BadCode;
            return r;
        }
        if (code < next) {
            spell(code);
        } else {
            // The code is the entry about to be made: the previous string plus its own first
            // pixel. With code size 2, the codes 4, 1, 6 give the pixels 1 and then 1, 1.
            spell(static_cast<uint32_t>(prev));
            string.push_back(string.front());
        }
        if (prev >= 0 && next < LzwMaxCodes) {
            prefix[next] = static_cast<uint32_t>(prev);
            suffix[next] = string.front();
            if (++next == (1u << codeBits) && codeBits < 12) ++codeBits;
        }
        prev = code;
        // A string that runs past the image is cut, and decoding stops at the last pixel without
        // asking for an end code.
        const size_t room = static_cast<size_t>(total - r.pixels.size());
        r.pixels.insert(r.pixels.end(), string.begin(), string.begin() + static_cast<long>(std::min(room, string.size())));
        if (r.pixels.size() == total) {
            r.status = LzwStatus::Ok;
            return r;
        }
    }
    return r;
}
