/*
 * Writes a PNG to a sink as it is made, holding one packed row and one buffer of deflate output
 * rather than the picture. Begin sends the signature and header chunks, Row packs and compresses
 * one row, and Finish ends the deflate stream and sends IEND. They must be called in that order,
 * with Row once for each row of the height. Compressed bytes pass through Deflate, which cuts them
 * into IDAT chunks; a failure returns false with a reason.
 */
#include "pngwriter.h"

#include <cstring>
#include <new>

#include <zlib.h>

namespace {

// Deflate output is sent as IDAT chunks of this size: big enough that the
// chunk framing costs nothing, small enough to hold.
constexpr size_t IdatSize = 64 * 1024;

void PutBigEndian(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

int Channels(PngColour colour) {
    switch (colour) {
    case PngColour::Rgb: return 3;
    case PngColour::Rgba: return 4;
    default: return 1;
    }
}

}  // namespace

// Rounds up to a depth PNG has: 3 bits need 4, and 5 or more need 8.
int PngDepthForBits(int bits) {
    if (bits <= 1) return 1;
    if (bits <= 2) return 2;
    if (bits <= 4) return 4;
    return 8;
}

PngWriter::PngWriter(PngSink &sink, int level) : sink_(sink), level_(level) {}

PngWriter::~PngWriter() {
    if (z_) {
        deflateEnd(z_);
        delete z_;
    }
}

// A chunk is the length, the type, the data and a CRC over type and data but not the length. The
// 13 bytes of IHDR thus make 25, with the CRC taken over 17.
bool PngWriter::Chunk(const char *type, const uint8_t *data, size_t size, std::string &reason) {
    // One piece a chunk: a sink that flushes each piece flushes it once.
    chunk_.resize(12 + size);
    uint8_t *at = chunk_.data();
    PutBigEndian(at, static_cast<uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size > 0) std::memcpy(at + 8, data, size);
    PutBigEndian(at + 8 + size, static_cast<uint32_t>(crc32(0, at + 4, static_cast<uInt>(4 + size))));
    return sink_.Put(at, chunk_.size(), reason);
}

bool PngWriter::Begin(const PngFormat &format, std::string &reason) {
    const bool depthOk = format.colour == PngColour::Rgb || format.colour == PngColour::Rgba
                             ? format.bitDepth == 8
                             : (format.bitDepth == 1 || format.bitDepth == 2 || format.bitDepth == 4 ||
                                format.bitDepth == 8);
    const size_t entries = format.palette.size() / 3;
    // A palette of depth 4 holds 1 to 16 whole RGB entries. The alpha list may be shorter than the
    // palette, since PNG takes entries without one as opaque.
    const bool paletteOk = format.colour != PngColour::Palette ||
                           (entries >= 1 && entries <= (size_t{1} << format.bitDepth) &&
                            format.palette.size() % 3 == 0 && format.alpha.size() <= entries);
    const bool alphaOk = format.alpha.empty() || format.colour == PngColour::Palette;
    // PNG limits both sides to 31 bits. A z_ already set means Begin has succeeded in starting
    // deflate before, and a writer makes one picture.
    if (format.width == 0 || format.height == 0 || format.width > 0x7FFFFFFF || format.height > 0x7FFFFFFF ||
        !depthOk || !paletteOk || !alphaOk || level_ < 0 || level_ > 9 || z_) {
        reason = "no PNG of that form can be written";
        return false;
    }
    format_ = format;
    // The braces zero the stream: deflateInit reads its allocator fields, and null there selects
    // zlib's own.
    z_ = new (std::nothrow) z_stream_s{};
    if (!z_ || deflateInit(z_, level_) != Z_OK) {
        delete z_;
        // Left null so that the destructor does not end a stream that never started.
        z_ = nullptr;
        reason = "deflate cannot start (out of memory)";
        return false;
    }
    const size_t samples = static_cast<size_t>(format.width) * Channels(format.colour);
    // The filter byte and then the samples, rounded up to whole bytes: 10 pixels of 1 bit take 1 +
    // 2 bytes.
    row_.assign(1 + (samples * format.bitDepth + 7) / 8, 0);  // filter type 0: none
    idat_.resize(IdatSize);
    z_->next_out = idat_.data();
    z_->avail_out = static_cast<uInt>(idat_.size());

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    PutBigEndian(ihdr, format.width);
    PutBigEndian(ihdr + 4, format.height);
    ihdr[8] = static_cast<uint8_t>(format.bitDepth);
    // The enum's value goes into the file as it is, so it has to be PNG's number for the colour
    // type.
    ihdr[9] = static_cast<uint8_t>(format.colour);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
    if (!sink_.Put(signature, sizeof signature, reason) || !Chunk("IHDR", ihdr, sizeof ihdr, reason)) return false;
    if (format.colour != PngColour::Palette) return true;
    // PNG wants PLTE before tRNS, and both before the first IDAT.
    return Chunk("PLTE", format.palette.data(), format.palette.size(), reason) &&
           (format.alpha.empty() || Chunk("tRNS", format.alpha.data(), format.alpha.size(), reason));
}

bool PngWriter::Deflate(int flush, std::string &reason) {
    for (;;) {
        const int rc = deflate(z_, flush);
        // Z_BUF_ERROR only says that no progress was possible, as when the last call filled the
        // output exactly and nothing was left over.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            reason = "deflate failed";
            return false;
        }
        const bool full = z_->avail_out == 0;
        // Sends a full buffer, or what remains at the stream's end; the second test avoids an
        // empty IDAT.
        if (full || (rc == Z_STREAM_END && z_->avail_out < idat_.size())) {
            if (!Chunk("IDAT", idat_.data(), idat_.size() - z_->avail_out, reason)) return false;
            z_->next_out = idat_.data();
            z_->avail_out = static_cast<uInt>(idat_.size());
        }
        if (rc == Z_STREAM_END) return true;
        // Without a finish, deflate is done with the input once it left
        // room in the output.
        if (flush == Z_NO_FLUSH && !full && z_->avail_in == 0) return true;
    }
}

bool PngWriter::Row(const uint8_t *samples, std::string &reason) {
    if (!z_ || rows_ == format_.height) {
        reason = "a PNG row past the picture";
        return false;
    }
    const size_t count = static_cast<size_t>(format_.width) * Channels(format_.colour);
    // Byte 0 keeps the filter type set in Begin.
    uint8_t *out = row_.data() + 1;
    const int depth = format_.bitDepth;
    if (depth == 8) {
        std::memcpy(out, samples, count);
    } else {
        // The first sample in the highest bits of each byte.
        const unsigned perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        // The samples are ORed in, so the bits of the row before must go; this also zeroes the
        // padding of the last byte.
        std::memset(out, 0, row_.size() - 1);
        for (size_t k = 0; k < count; ++k) {
            const unsigned shift = 8 - depth * (1 + k % perByte);
            // At depth 2 the samples 1, 2, 3, 0 are shifted by 6, 4, 2 and 0 and give 0x6C. The
            // mask keeps a value too large for the depth out of its neighbours' bits.
            out[k / perByte] |= static_cast<uint8_t>((samples[k] & mask) << shift);
        }
    }
    z_->next_in = row_.data();
    z_->avail_in = static_cast<uInt>(row_.size());
    ++rows_;
    // Success means deflate has taken the whole row, so the next call may overwrite row_.
    return Deflate(Z_NO_FLUSH, reason);
}

bool PngWriter::Finish(std::string &reason) {
    if (!z_ || rows_ != format_.height) {
        reason = "the PNG is missing rows";
        return false;
    }
    // No new input: Z_FINISH only drains what deflate still holds, and IEND follows once the last
    // IDAT is out.
    z_->avail_in = 0;
    return Deflate(Z_FINISH, reason) && Chunk("IEND", nullptr, 0, reason);
}
