// Netpbm pictures (PBM, PGM, PPM; plain and raw) read here rather than by
// stb_image, which has no plain forms, ignores the maxval and cannot turn
// 16-bit samples into 8 without reading past its buffer. Every count in
// the header is held to the bytes the file has before room is made.
#include <cstdint>
#include <new>

#include "pictures/pictures.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The largest width, height or maxval taken: what fits an int, as the
// other readers' sizes do.
constexpr uint32_t MaxNumber = 0x7FFFFFFF;

class PnmParser {
public:
    PnmParser(const std::vector<uint8_t> &file, std::string &reason) : file_(file), reason_(reason) {}

    // The width and height the header states.
    bool Size(uint32_t &width, uint32_t &height) {
        at_ = 2;
        if (!Number("width", width_) || !Number("height", height_)) return false;
        width = width_;
        height = height_;
        return true;
    }

    bool Decode(RgbaImage &image) {
        const int kind = file_[1] - '0';
        const bool bitmap = kind == 1 || kind == 4;
        const bool plain = kind <= 3;
        samples_ = kind == 3 || kind == 6 ? 3 : 1;
        uint32_t width = 0, height = 0;
        if (!Size(width, height)) return false;
        if (bitmap) {
            maxval_ = 1;
        } else {
            if (!Number("maxval", maxval_)) return false;
            if (maxval_ == 0 || maxval_ > 65535) {
                return Fail("its maxval " + std::to_string(maxval_) + " is not 1 to 65535");
            }
        }
        if (width_ == 0 || height_ == 0) return Fail(NoPixels(width_, height_));
        // One whitespace byte ends the header; raw samples follow it at once.
        if (at_ == file_.size() || !IsSpace(file_[at_])) return Fail("its header does not end in whitespace");
        ++at_;
        if (!FitsTheFile(plain, bitmap)) return false;
        const uint64_t bytes = uint64_t{4} * width_ * height_;
        if (bytes > PTRDIFF_MAX) return Fail("not enough memory for its pixels");
        try {
            image.rgba.assign(static_cast<size_t>(bytes), 255);
        } catch (const std::bad_alloc &) {
            return Fail("not enough memory for its pixels");
        }
        image.width = width_;
        image.height = height_;
        return bitmap ? (plain ? PlainBits(image) : RawBits(image)) : Samples(image, plain);
    }

private:
    bool Fail(const std::string &why) {
        reason_ = why;
        return false;
    }

    // Whitespace and comments, which run from '#' to the line's end.
    void SkipSpace() {
        while (at_ < file_.size()) {
            if (IsSpace(file_[at_])) {
                ++at_;
            } else if (file_[at_] == '#') {
                while (at_ < file_.size() && file_[at_] != '\n' && file_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
    }

    // A decimal number of the header.
    bool Number(const char *what, uint32_t &value) {
        SkipSpace();
        if (at_ == file_.size()) return Fail(std::string("its header ends before its ") + what);
        if (!IsDigit(file_[at_])) return Fail(std::string("its ") + what + " is not a number");
        uint64_t n = 0;
        while (at_ < file_.size() && IsDigit(file_[at_])) {
            n = n * 10 + (file_[at_++] - '0');
            if (n > MaxNumber) {
                return Fail(std::string("its ") + what + " is larger than " + std::to_string(MaxNumber));
            }
        }
        value = static_cast<uint32_t>(n);
        return true;
    }

    // The least the pixels take, held to what the file has past its header
    // before room is made for them: a raw row's bytes, or one character a
    // plain sample. Rows are counted by division, so no product overflows.
    bool FitsTheFile(bool plain, bool bitmap) {
        const uint64_t left = file_.size() - at_;
        uint64_t row;
        if (plain) row = uint64_t{width_} * samples_;
        else if (bitmap) row = (uint64_t{width_} + 7) / 8;
        else row = uint64_t{width_} * samples_ * (maxval_ > 255 ? 2 : 1);
        if (height_ > left / row) {
            return Fail("its pixels end before its last row (" + std::to_string(width_) + " x " +
                        std::to_string(height_) + " pixels)");
        }
        return true;
    }

    // A sample as 8 bits: its share of the maxval, rounded to nearest.
    uint8_t Scale(uint32_t sample) const {
        return static_cast<uint8_t>((uint64_t{sample} * 510 + maxval_) / (2 * uint64_t{maxval_}));
    }

    bool Put(RgbaImage &image, size_t sample, uint32_t value) {
        if (value > maxval_) {
            return Fail("a sample of " + std::to_string(value) + " is above its maxval " + std::to_string(maxval_));
        }
        const size_t pixel = sample / samples_;
        const uint8_t level = Scale(value);
        uint8_t *out = &image.rgba[4 * pixel];
        if (samples_ == 1) out[0] = out[1] = out[2] = level;
        else out[sample % 3] = level;
        return true;
    }

    bool Samples(RgbaImage &image, bool plain) {
        const size_t count = size_t{width_} * height_ * samples_;
        if (!plain) {
            const bool wide = maxval_ > 255;
            const uint8_t *p = file_.data() + at_;
            for (size_t k = 0; k < count; ++k, p += wide ? 2 : 1) {
                if (!Put(image, k, wide ? (uint32_t{p[0]} << 8) | p[1] : p[0])) return false;
            }
            return true;
        }
        for (size_t k = 0; k < count; ++k) {
            uint32_t value = 0;
            if (!PlainSample(value) || !Put(image, k, value)) return false;
        }
        return true;
    }

    bool PlainSample(uint32_t &value) {
        SkipSpace();
        if (at_ == file_.size()) return Fail("its pixels end before its last row");
        if (!IsDigit(file_[at_])) return Fail("a sample is not a number");
        uint32_t n = 0;
        while (at_ < file_.size() && IsDigit(file_[at_])) {
            n = n * 10 + (file_[at_++] - '0');
            if (n > 65535) return Fail("a sample is larger than 65535");
        }
        value = n;
        return true;
    }

    // A set bit is black.
    static void PutBit(RgbaImage &image, size_t pixel, bool black) {
        uint8_t *out = &image.rgba[4 * pixel];
        out[0] = out[1] = out[2] = black ? 0 : 255;
    }

    bool PlainBits(RgbaImage &image) {
        const size_t count = size_t{width_} * height_;
        for (size_t k = 0; k < count; ++k) {
            SkipSpace();
            if (at_ == file_.size()) return Fail("its pixels end before its last row");
            const uint8_t c = file_[at_++];
            if (c != '0' && c != '1') return Fail("a pixel of its bitmap is neither 0 nor 1");
            PutBit(image, k, c == '1');
        }
        return true;
    }

    bool RawBits(RgbaImage &image) {
        const size_t rowBytes = (size_t{width_} + 7) / 8;
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t *row = file_.data() + at_ + y * rowBytes;
            for (uint32_t x = 0; x < width_; ++x) {
                PutBit(image, size_t{y} * width_ + x, (row[x / 8] >> (7 - x % 8)) & 1);
            }
        }
        return true;
    }

    const std::vector<uint8_t> &file_;
    std::string &reason_;
    unsigned samples_ = 1;
    size_t at_ = 0;
    uint32_t width_ = 0, height_ = 0, maxval_ = 0;
};

}  // namespace

std::string NoPixels(uint32_t width, uint32_t height) {
    return "it has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

namespace {

bool IsPnm(const std::vector<uint8_t> &file) {
    return file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6';
}

}  // namespace

PnmRead DecodePnm(const std::vector<uint8_t> &file, RgbaImage &image, std::string &reason) {
    if (!IsPnm(file)) return PnmRead::NotPnm;
    return PnmParser(file, reason).Decode(image) ? PnmRead::Read : PnmRead::Failed;
}

bool PnmHeaderSize(const std::vector<uint8_t> &file, uint32_t &width, uint32_t &height) {
    std::string unread;
    return IsPnm(file) && PnmParser(file, unread).Size(width, height);
}
