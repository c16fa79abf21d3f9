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
    for (uint32_t k = 0; k < clear_; ++k) {
        prefix_[k] = 0;
        suffix_[k] = static_cast<uint8_t>(k);
        first_[k] = static_cast<uint8_t>(k);
        length_[k] = 1;
    }
    rowPixels_.resize(width);
    Reset();
}

void LzwDecoder::Reset() {
    codeBits_ = codeSize_ + 1;
    next_ = clear_ + 2;
    prev_ = -1;
}

void LzwDecoder::End(LzwStatus status) {
    if (ended_) return;
    ended_ = true;
    status_ = status;
    // What was decoded of a row the stream ended in.
    if (status != LzwStatus::Ok && pos_ > 0) sink_(context_, row_, rowPixels_.data(), pos_);
}

void LzwDecoder::RowDone() {
    sink_(context_, row_, rowPixels_.data(), width_);
    pos_ = 0;
    if (++row_ == height_) End(LzwStatus::Ok);
}

// A string longer than what is left of the row: spelt out aside, then handed
// into as many rows as it covers; what falls past the last row is dropped.
void LzwDecoder::EmitSpanning(uint32_t code, uint32_t length) {
    uint8_t *p = spill_ + length - 1;
    while (code >= clear_) {
        *p-- = suffix_[code];
        code = prefix_[code];
    }
    *p = static_cast<uint8_t>(code);
    const uint8_t *from = spill_;
    while (length > 0 && !ended_) {
        const uint32_t n = length < width_ - pos_ ? length : width_ - pos_;
        std::memcpy(rowPixels_.data() + pos_, from, n);
        from += n;
        length -= n;
        pos_ += n;
        if (pos_ == width_) RowDone();
    }
}

inline void LzwDecoder::Emit(uint32_t code) {
    const uint32_t length = length_[code];
    if (length > width_ - pos_) {
        EmitSpanning(code, length);
        return;
    }
    // Strings are kept backwards: spelt from their last pixel to their first.
    uint8_t *p = rowPixels_.data() + pos_ + length - 1;
    while (code >= clear_) {
        *p-- = suffix_[code];
        code = prefix_[code];
    }
    *p = static_cast<uint8_t>(code);
    pos_ += length;
    if (pos_ == width_) RowDone();
}

inline bool LzwDecoder::Code(uint32_t code) {
    if (code == clear_) {
        Reset();
        return true;
    }
    if (code == clear_ + 1) {
        End(LzwStatus::Short);  // the end code before the last pixel
        return false;
    }
    if (prev_ < 0) {
        // After a clear only a single pixel is known.
        if (code > clear_) {
            End(LzwStatus::BadCode);
            return false;
        }
    } else if (code > next_) {
        End(LzwStatus::BadCode);
        return false;
    } else if (next_ < LzwMaxCodes) {
        // The new entry: the previous string and the first pixel of this one,
        // which for the entry being made is the previous string's own first.
        const uint8_t pixel = code < next_ ? first_[code] : first_[prev_];
        prefix_[next_] = static_cast<uint16_t>(prev_);
        suffix_[next_] = pixel;
        first_[next_] = first_[prev_];
        length_[next_] = static_cast<uint16_t>(length_[prev_] + 1);
        // A full table stays as it is: codes go on at 12 bits until a clear.
        if (++next_ == (1u << codeBits_) && codeBits_ < 12) ++codeBits_;
    }
    prev_ = static_cast<int32_t>(code);
    Emit(code);
    return !ended_;
}

bool LzwDecoder::Feed(const uint8_t *data, size_t size) {
    size_t at = 0;
    while (!ended_) {
        if (bitCount_ <= 56) {
            if (size - at >= 8) {
                uint64_t word = 0;
                for (int k = 7; k >= 0; --k) word = (word << 8) | data[at + static_cast<size_t>(k)];
                const uint32_t take = (64 - bitCount_) >> 3;
                if (take < 8) word &= (uint64_t{1} << (8 * take)) - 1;
                bits_ |= word << bitCount_;
                bitCount_ += 8 * take;
                at += take;
            } else {
                while (bitCount_ <= 56 && at < size) {
                    bits_ |= static_cast<uint64_t>(data[at++]) << bitCount_;
                    bitCount_ += 8;
                }
            }
        }
        if (bitCount_ < codeBits_) break;  // the next code is in bytes to come
        while (bitCount_ >= codeBits_) {
            const uint32_t code = static_cast<uint32_t>(bits_) & ((1u << codeBits_) - 1);
            bits_ >>= codeBits_;
            bitCount_ -= codeBits_;
            if (!Code(code)) break;
        }
    }
    return !ended_;
}

LzwStatus LzwDecoder::Finish() {
    End(LzwStatus::Short);
    return status_;
}
