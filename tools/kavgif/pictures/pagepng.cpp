#include "pictures/pagepng.h"

#include <algorithm>
#include <cstring>

#include "abi/tags.h"

std::vector<uint8_t> IndexColours(const std::vector<uint32_t> &colours, int bits, int32_t photometric) {
    std::vector<uint8_t> rgb(3 * 256, 0);  // an index past the map shows black
    if (!colours.empty()) {
        for (size_t k = 0; k < colours.size() && k < 256; ++k) {
            for (size_t c = 0; c < 3; ++c) rgb[3 * k + c] = static_cast<uint8_t>(colours[k] >> (16 - 8 * c));
        }
        return rgb;
    }
    const int top = (1 << bits) - 1;
    for (int k = 0; k < 256; ++k) {
        int level = k;
        if (photometric == PhotometricBlackIsZero || photometric == PhotometricWhiteIsZero) {
            level = k > top ? 255 : 255 * k / top;
            if (photometric == PhotometricWhiteIsZero) level = 255 - level;
        }
        std::memset(&rgb[3 * static_cast<size_t>(k)], level, 3);
    }
    return rgb;
}

PageForm FormOf(const std::vector<uint32_t> &table, int bits, int32_t photometric, bool rgb,
                const std::optional<int32_t> &transparent, size_t reach) {
    PageForm form;
    const std::vector<uint8_t> colours = IndexColours(table, bits, photometric);
    if (rgb) {
        form.png.colour = PngColour::Rgb;
        form.png.bitDepth = 8;
        form.samples = colours;
        return form;
    }
    form.samples.resize(256);
    const size_t entries = table.size();
    if (entries > 0) {
        // The table's own entries, padded with black only up to the indexes
        // the pixels name (without a count, those the code size can name);
        // a table larger than that keeps all of its entries. The depth is
        // the page's, or what the palette needs where it is smaller.
        const size_t named = reach > 0 ? reach : size_t{1} << bits;
        const size_t used = std::min(std::max(entries, named), size_t{256});
        int depthBits = 1;
        while ((size_t{1} << depthBits) < used) ++depthBits;
        if (reach == 0 || entries >= (size_t{1} << bits)) depthBits = std::max(depthBits, bits);
        form.png.colour = PngColour::Palette;
        form.png.bitDepth = PngDepthForBits(depthBits);
        form.png.palette.assign(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(3 * used));
        // A PNG holds no index past its palette (a 1-bit page's stream can
        // still name 2 and 3): such pixels take index 0.
        for (size_t k = 0; k < 256; ++k) form.samples[k] = static_cast<uint8_t>(k < used ? k : 0);
        if (transparent && *transparent >= 0 && static_cast<size_t>(*transparent) < used) {
            form.png.alpha.assign(static_cast<size_t>(*transparent) + 1, 255);
            form.png.alpha.back() = 0;
        }
        return form;
    }
    form.png.colour = PngColour::Grey;
    const bool ramp = photometric == PhotometricBlackIsZero || photometric == PhotometricWhiteIsZero;
    if (ramp && PngDepthForBits(bits) == bits) {
        // A reader spreads a sample of `bits` bits over 0 .. 255 as the
        // grey levels above do.
        const int top = (1 << bits) - 1;
        form.png.bitDepth = bits;
        for (int k = 0; k < 256; ++k) {
            const int level = std::min(k, top);
            form.samples[k] = static_cast<uint8_t>(photometric == PhotometricWhiteIsZero ? top - level : level);
        }
        return form;
    }
    form.png.bitDepth = 8;
    for (size_t k = 0; k < 256; ++k) form.samples[k] = colours[3 * k];
    return form;
}

// Rows of indexes into PNG rows. An interlaced page is held as its plane
// of indexes until the stream ends; any other goes out row by row as it
// decodes. Rows the stream never reached are index 0.
class PageRows {
public:
    PageRows(const PageForm &form, PngWriter &writer, bool interlaced)
        : form_(form), writer_(writer), width_(form.png.width), height_(form.png.height),
          channels_(form.png.colour == PngColour::Rgb ? 3 : 1), interlaced_(interlaced),
          indexes_(interlaced ? static_cast<size_t>(width_) * height_ : width_, 0),
          samples_(static_cast<size_t>(width_) * channels_) {}

    static void Take(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
        auto *self = static_cast<PageRows *>(context);
        if (self->failed_) return;
        if (!self->interlaced_) {
            if (row != self->written_) return;  // the decoder gives rows in order, once each
            self->Put(pixels, count);
            return;
        }
        const uint32_t y = LzwInterlacedRow(row, self->height_);
        if (y < self->height_) std::memcpy(&self->indexes_[static_cast<size_t>(y) * self->width_], pixels, count);
    }

    // Every row not yet written, then the end of the PNG.
    bool Finish(std::string &reason) {
        while (!failed_ && written_ < height_) {
            const uint8_t *row = interlaced_ ? &indexes_[static_cast<size_t>(written_) * width_] : nullptr;
            Put(row, row ? width_ : 0);
        }
        if (failed_) {
            reason = reason_;
            return false;
        }
        return writer_.Finish(reason);
    }
    bool Failed(std::string &reason) const {
        if (failed_) reason = reason_;
        return failed_;
    }

private:
    void Put(const uint8_t *pixels, uint32_t count) {
        const uint8_t *table = form_.samples.data();
        uint8_t *out = samples_.data();
        if (channels_ == 1) {
            for (uint32_t x = 0; x < count; ++x) out[x] = table[pixels[x]];
            std::memset(out + count, table[0], width_ - count);
        } else {
            for (uint32_t x = 0; x < count; ++x) std::memcpy(out + 3 * x, table + 3 * pixels[x], 3);
            for (uint32_t x = count; x < width_; ++x) std::memcpy(out + 3 * x, table, 3);
        }
        ++written_;
        if (!writer_.Row(out, reason_)) failed_ = true;
    }

    const PageForm &form_;
    PngWriter &writer_;
    uint32_t width_;
    uint32_t height_;
    uint32_t channels_;
    bool interlaced_;
    std::vector<uint8_t> indexes_;  // an interlaced page's plane, else unused
    std::vector<uint8_t> samples_;
    uint32_t written_ = 0;
    bool failed_ = false;
    std::string reason_;
};

PageEncoder::PageEncoder(const PagePicture &picture, PngSink &sink, int level, WorkerPool *deflaters)
    : picture_(picture), writer_(sink, level, deflaters),
      rows_(std::make_unique<PageRows>(picture.form, writer_, picture.interlaced)),
      decoder_(LzwCodeSizeForBits(picture.bits), picture.form.png.width, picture.form.png.height, PageRows::Take,
               rows_.get()) {}

PageEncoder::~PageEncoder() = default;

bool PageEncoder::Begin(std::string &reason) { return writer_.Begin(picture_.form.png, reason); }

bool PageEncoder::Feed(const uint8_t *data, size_t size, std::string &reason) {
    if (!decoder_.Ended()) decoder_.Feed(data, size);
    return !rows_->Failed(reason);
}

bool PageEncoder::Finish(std::string &reason) {
    status_ = decoder_.Finish();
    return rows_->Finish(reason);
}
