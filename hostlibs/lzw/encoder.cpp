/*
 * Turns colour indexes into LZW codes by greedy matching: Put extends the current string while
 * Find knows it, and otherwise writes its code and stores the longer string under the next free
 * code. Output gathers codes in a bit buffer and appends them to the caller's vector four bytes at
 * a time, so the last bytes arrive only with Finish. The match in progress is kept between calls,
 * so strings run on across pieces.
 */
#include "lzw/lzw.h"

#include <cstring>

namespace {

// giflib clears the table once its next free code reaches 4095, not 4096:
// decoders that do not keep decoding at a full table still read such data.
constexpr uint32_t ClearAt = LzwMaxCodes - 1;

inline uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }  // 13 bits

}  // namespace

// The mask keeps the shift defined for a bad code size, as clear_ is computed before the range
// check.
LzwEncoder::LzwEncoder(int codeSize, std::vector<uint8_t> &out)
    : out_(out), codeSize_(static_cast<uint32_t>(codeSize)), clear_(1u << (codeSize & 15)) {
    if (codeSize < LzwMinCodeSize || codeSize > LzwMaxCodeSize) {
        failed_ = true;
        return;
    }
    codeBits_ = codeSize_ + 1;
    ClearTable();
    Output(clear_);
}

void LzwEncoder::ClearTable() {
    std::memset(keys_, 0xFF, sizeof keys_);
    next_ = clear_ + 2;
}

bool LzwEncoder::Find(uint32_t key, uint32_t &code) const {
    // Ends because at most 4089 of the 8192 slots fill before a clear, which leaves an Empty one
    // to meet.
    for (uint32_t h = Hash(key);; h = (h + 1) & (HashSize - 1)) {
        if (keys_[h] == key) {
            code = codes_[h];
            return true;
        }
        if (keys_[h] == Empty) return false;
    }
}

void LzwEncoder::Insert(uint32_t key, uint32_t code) {
    uint32_t h = Hash(key);
    while (keys_[h] != Empty) h = (h + 1) & (HashSize - 1);
    keys_[h] = key;
    codes_[h] = static_cast<uint16_t>(code);
}

void LzwEncoder::Output(uint32_t code) {
    bits_ |= static_cast<uint64_t>(code) << bitCount_;
    bitCount_ += codeBits_;
    if (bitCount_ >= 32) {
        const size_t at = out_.size();
        out_.resize(at + 4);
        for (int k = 0; k < 4; ++k) out_[at + static_cast<size_t>(k)] = static_cast<uint8_t>(bits_ >> (8 * k));
        bits_ >>= 32;
        bitCount_ -= 32;
    }
    // The decoder widens its codes when its table reaches the next power of
    // two, one code after the encoder made that entry.
    if (next_ >= (1u << codeBits_) && codeBits_ < 12) ++codeBits_;
}

bool LzwEncoder::Put(const uint8_t *pixels, size_t count) {
    if (failed_ || finished_) return false;
    size_t at = 0;
    if (count > 0 && current_ < 0) {
        if (pixels[0] >= clear_) {
            failed_ = true;
            return false;
        }
        current_ = pixels[at++];
    }
    uint32_t current = static_cast<uint32_t>(current_);
    for (; at < count; ++at) {
        const uint32_t pixel = pixels[at];
        if (pixel >= clear_) {
            current_ = static_cast<int32_t>(current);
            failed_ = true;
            return false;
        }
        const uint32_t key = (current << 8) | pixel;
        uint32_t code = 0;
        // With size 2, pixels 1 1 1 write code 1 and store key 257 as code 6, then match it;
        // Finish writes the 6.
        if (Find(key, code)) {
            current = code;
            continue;
        }
        Output(current);
        if (next_ >= ClearAt) {
            // Written before the width is reset, since the decoder still reads this code at the
            // old width.
            Output(clear_);
            codeBits_ = codeSize_ + 1;
            ClearTable();
        } else {
            Insert(key, next_++);
        }
        current = pixel;
    }
    current_ = static_cast<int32_t>(current);
    return true;
}

bool LzwEncoder::Finish() {
    if (finished_) return !failed_;
    finished_ = true;
    if (failed_) return false;
    if (current_ >= 0) Output(static_cast<uint32_t>(current_));
    Output(clear_ + 1);
    // Bits above bitCount_ are 0, so 13 left over make two bytes, the second with three zero bits
    // on top.
    for (; bitCount_ > 0; bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0) {
        out_.push_back(static_cast<uint8_t>(bits_));
        bits_ >>= 8;
    }
    return true;
}
