#include "lzw/lzw.h"

#include <cstring>

const char *LzwStatusText(LzwStatus status) {
    switch (status) {
        case LzwStatus::Ok: return "ok";
        case LzwStatus::Short: return "the LZW data ended before the image's last pixel";
        case LzwStatus::BadCode: return "the LZW data holds a code that names no table entry";
        case LzwStatus::Unusable: return "the LZW code size or the image width cannot be decoded";
    }
    return "unknown";
}

namespace {

// A string is copied a word at a time, so up to a word minus one past its
// end is written too: room the window keeps past the longest string.
constexpr size_t Word = 8;
constexpr size_t Slack = LzwMaxCodes + Word;
// Room for the single pixels of the largest code size.
constexpr size_t Roots = size_t{1} << LzwMaxCodeSize;
constexpr uint32_t Gone = 0xFFFFFFFF;

// Copies `length` pixels (at least 1) from `from` to `to`, which lies
// after it. Whole words: the bytes past `length` are left for what comes
// next to overwrite. Every byte read before `to` is the string's, so an
// overlap only spoils bytes at or past `to + (to - from)`.
inline void CopyString(uint8_t *to, const uint8_t *from, uint32_t length) {
    uint64_t word;
    std::memcpy(&word, from, Word);
    std::memcpy(to, &word, Word);
    for (uint32_t k = Word; k < length; k += Word) {
        std::memcpy(&word, from + k, Word);
        std::memcpy(to + k, &word, Word);
    }
}

inline uint64_t LittleEndian64(const uint8_t *p) {
    return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 |
           uint64_t{p[4]} << 32 | uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 | uint64_t{p[7]} << 56;
}

}  // namespace

LzwDecoder::LzwDecoder(int codeSize, uint32_t width, uint32_t height, LzwRowSink sink, void *context)
    : sink_(sink), context_(context), width_(width), height_(height),
      codeSize_(static_cast<uint32_t>(codeSize)), clear_(1u << (codeSize & 15)) {
    if (codeSize < LzwMinCodeSize || codeSize > LzwMaxCodeSize || width > LzwMaxWidth) {
        width_ = 0;
        End(LzwStatus::Unusable);
        return;
    }
    if (width == 0 || height == 0) {
        End(LzwStatus::Ok);  // nothing to decode
        return;
    }
    // A small image is held whole and never moves; a larger one moves on
    // after some Run pixels, copying the rows it keeps.
    const uint64_t total = static_cast<uint64_t>(width) * height;
    const size_t moving = History + Run + size_t{width};
    rowsLimit_ = Roots + (total <= moving ? static_cast<size_t>(total) : moving);
    window_.resize(rowsLimit_ + Slack);
    for (uint32_t k = 0; k < clear_; ++k) {
        window_[k] = static_cast<uint8_t>(k);
        entries_[k] = {k, 1, 0};
        suffix_[k] = static_cast<uint8_t>(k);
    }
    c_.out = Roots;
    c_.rowEnd = Roots + width;
    c_.codeBits = codeSize_ + 1;
    c_.next = clear_ + 2;
}

uint64_t LzwDecoder::PixelsDecoded() const {
    if (window_.empty() || row_ == height_) return static_cast<uint64_t>(row_) * width_;
    return static_cast<uint64_t>(row_) * width_ + (c_.out - (c_.rowEnd - width_));
}

void LzwDecoder::End(LzwStatus status) {
    if (ended_) return;
    ended_ = true;
    status_ = status;
    // What was decoded of a row the stream ended in.
    if (status != LzwStatus::Ok && !window_.empty()) {
        const size_t rowStart = c_.rowEnd - width_;
        if (c_.out > rowStart) sink_(context_, row_, window_.data() + rowStart, static_cast<uint32_t>(c_.out - rowStart));
    }
}

// The string just written reached the end of the current row, maybe of
// several: they go out whole, straight from the window.
void LzwDecoder::RowsDone() {
    do {
        sink_(context_, row_, window_.data() + c_.rowEnd - width_, width_);
        if (++row_ == height_) {
            End(LzwStatus::Ok);
            return;
        }
        c_.rowEnd += width_;
    } while (c_.out >= c_.rowEnd);
    if (c_.rowEnd > rowsLimit_) Slide();
}

// Keeps the History pixels before the current row and what there is of the
// row, right after the single pixels. The previous string, at most
// LzwMaxCodes long, stays held: the new entry and a code naming it are
// copied from it.
void LzwDecoder::Slide() {
    static_assert(History >= LzwMaxCodes, "the previous string must stay in the window");
    const size_t from = c_.rowEnd - width_ - History;
    const size_t shift = from - Roots;
    std::memmove(window_.data() + Roots, window_.data() + from, c_.out - from);
    c_.out -= shift;
    c_.rowEnd -= shift;
    c_.prevAt -= static_cast<uint32_t>(shift);
    // A single pixel left behind is found at the start again.
    for (uint32_t k = 0; k < clear_; ++k) {
        uint32_t &at = entries_[k].at;
        if (at >= Roots) at = at >= from ? at - static_cast<uint32_t>(shift) : k;
    }
    const uint32_t end = c_.next < LzwMaxCodes ? c_.next : LzwMaxCodes;
    for (uint32_t k = clear_ + 2; k < end; ++k) {
        uint32_t &at = entries_[k].at;
        at = at != Gone && at >= from ? at - static_cast<uint32_t>(shift) : Gone;
    }
}

// Spells out a string entry by entry, from its last pixel back to its first.
void LzwDecoder::Walk(uint32_t code, uint32_t length, uint8_t *to) const {
    uint8_t *p = to + length - 1;
    while (code >= clear_) {
        *p-- = suffix_[code];
        code = entries_[code].prefix;
    }
    *p = static_cast<uint8_t>(code);
}

bool LzwDecoder::Feed(const uint8_t *data, size_t size) {
    if (ended_) return false;
    Cursor c = c_;
    uint8_t *const window = window_.data();
    Entry *const entries = entries_;
    const uint32_t clear = clear_;
    size_t at = 0;
    for (;;) {
        if (c.bitCount <= 56) {
            if (size - at >= 8) {
                uint64_t word = LittleEndian64(data + at);
                const uint32_t take = (64 - c.bitCount) >> 3;
                if (take < 8) word &= (uint64_t{1} << (8 * take)) - 1;
                c.bits |= word << c.bitCount;
                c.bitCount += 8 * take;
                at += take;
            } else {
                while (c.bitCount <= 56 && at < size) {
                    c.bits |= static_cast<uint64_t>(data[at++]) << c.bitCount;
                    c.bitCount += 8;
                }
            }
        }
        if (c.bitCount < c.codeBits) break;  // the next code is in bytes to come
        while (c.bitCount >= c.codeBits) {
            const uint32_t code = static_cast<uint32_t>(c.bits) & ((1u << c.codeBits) - 1);
            c.bits >>= c.codeBits;
            c.bitCount -= c.codeBits;
            uint8_t *const to = window + c.out;
            uint32_t length;
            uint8_t first;  // the string's first pixel, read apart from its copy
            if (code < c.next && code - clear >= 2) {
                // A single pixel or an entry: a copy from where it was last.
                const Entry e = entries[code];
                length = e.length;
                if (e.at != Gone) {
                    first = window[e.at];
                    CopyString(to, window + e.at, length);
                } else {
                    Walk(code, length, to);
                    first = *to;
                }
                entries[code].at = static_cast<uint32_t>(c.out);
            } else if (code == c.next && c.prev >= 0) {
                // The entry being made, the previous string and its own first
                // pixel: written right behind, it overlaps its copy by that
                // one pixel, set once the rest is there.
                length = c.prevLength + 1;
                first = window[c.prevAt];
                CopyString(to, window + c.prevAt, length);
                to[length - 1] = first;
                entries[code].at = static_cast<uint32_t>(c.out);
            } else if (code == clear) {
                c.codeBits = codeSize_ + 1;
                c.next = clear + 2;
                c.prev = -1;
                continue;
            } else {
                // The end code before the last pixel, or a code that names
                // no entry: after a clear only single pixels are known.
                c_ = c;
                End(code == clear + 1 ? LzwStatus::Short : LzwStatus::BadCode);
                return false;
            }
            if (c.prev >= 0 && c.next < LzwMaxCodes) {
                // The new entry: the previous string and this one's first pixel.
                entries[c.next] = {c.prevAt, static_cast<uint16_t>(c.prevLength + 1), static_cast<uint16_t>(c.prev)};
                suffix_[c.next] = first;
                // A full table stays as it is: codes go on at 12 bits until a clear.
                if (++c.next == (1u << c.codeBits) && c.codeBits < 12) ++c.codeBits;
            }
            c.prev = static_cast<int32_t>(code);
            c.prevAt = static_cast<uint32_t>(c.out);
            c.prevLength = length;
            c.out += length;
            if (c.out >= c.rowEnd) {
                c_ = c;
                RowsDone();
                if (ended_) return false;
                c = c_;
            }
        }
    }
    c_ = c;
    return true;
}

LzwStatus LzwDecoder::Finish() {
    End(LzwStatus::Short);
    return status_;
}
