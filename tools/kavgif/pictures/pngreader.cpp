// Palette PNGs read with zlib's inflate, so that their palette order and
// indexes survive an import. Every other PNG goes to stb_image.
#include <cstring>
#include <new>

#include <zlib.h>

#include "pictures/pictures.h"

namespace {

uint32_t BigEndian(const uint8_t *at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// PNG's predictor: whichever neighbour lies nearest to a + b - c. Left 10, above 20 and upper left
// 12 give p = 18 with distances 8, 2 and 6, so 20 is returned. The order of the tests settles
// ties, left first, then above, and has to stay as it is for rows to decode correctly.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes a row's filter in place. Palette pixels take at most one byte, so
// the byte to the left is the one before.
bool Unfilter(uint8_t type, uint8_t *row, const uint8_t *above, size_t size) {
    switch (type) {
    case 0:
        return true;
    case 1:
        // Starts at 1 because the first byte has no left neighbour, which counts as 0. Going left
        // to right matters: row[k - 1] must already be unfiltered.
        for (size_t k = 1; k < size; ++k) row[k] = static_cast<uint8_t>(row[k] + row[k - 1]);
        return true;
    case 2:
        for (size_t k = 0; k < size; ++k) row[k] = static_cast<uint8_t>(row[k] + above[k]);
        return true;
    case 3:
        for (size_t k = 0; k < size; ++k) {
            const int left = k > 0 ? row[k - 1] : 0;
            row[k] = static_cast<uint8_t>(row[k] + ((left + above[k]) >> 1));
        }
        return true;
    case 4:
        for (size_t k = 0; k < size; ++k) {
            const int left = k > 0 ? row[k - 1] : 0;
            const int upLeft = k > 0 ? above[k - 1] : 0;
            row[k] = static_cast<uint8_t>(row[k] + Paeth(left, above[k], upLeft));
        }
        return true;
    default:
        return false;
    }
}

// The image data: inflated, unfiltered and unpacked a row at a time.
class Rows {
public:
    // size_ is the packed row in whole bytes: 10 pixels of depth 1 take (10 + 7) / 8 = 2. above_
    // starts as zeros, which is what PNG has the first row filtered against.
    explicit Rows(IndexedImage &image, int depth)
        : image_(image), depth_(depth), size_((static_cast<size_t>(image.width) * depth + 7) / 8),
          scan_(1 + size_), above_(size_, 0) {}
    ~Rows() {
        // inflateEnd is due only after inflateInit succeeded. Copying is deleted below because two
        // objects would otherwise end the same inflate state.
        if (started_) inflateEnd(&z_);
    }
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    // Takes the data of one IDAT chunk. The chunks form a single zlib stream that may be cut
    // anywhere, even inside a row, so z_, filled_ and row_ carry the position from one call to the
    // next. An empty chunk passes without effect.
    bool Feed(const uint8_t *data, size_t size, std::string &reason) {
        if (!started_) {
            if (inflateInit(&z_) != Z_OK) {
                reason = "inflate cannot start (out of memory)";
                return false;
            }
            started_ = true;
        }
        // zlib's next_in is not const by default, though inflate does not write to its input.
        z_.next_in = const_cast<uint8_t *>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (z_.avail_in > 0 && !ended_) {
            // Past the last row only the stream's end may come: a byte
            // inflated there is one too many.
            uint8_t extra = 0;
            const bool past = row_ == image_.height;
            z_.next_out = past ? &extra : scan_.data() + filled_;
            // Output is limited to what the current row still lacks, so inflate stops at the row's
            // end and RowDone can unfilter it before the next row overwrites scan_.
            z_.avail_out = past ? 1 : static_cast<uInt>(scan_.size() - filled_);
            const int rc = inflate(&z_, Z_NO_FLUSH);
            // A stream that asks for a preset dictionary ends here too, as Z_NEED_DICT is neither
            // of the two codes; msg can be null, hence the fallback text.
            if (rc != Z_OK && rc != Z_STREAM_END) {
                reason = std::string("the image data does not inflate (") + (z_.msg ? z_.msg : "zlib error") + ")";
                return false;
            }
            if (past) {
                if (z_.avail_out == 0) {
                    reason = "the image data holds more than its rows";
                    return false;
                }
                ended_ = rc == Z_STREAM_END;
                continue;
            }
            filled_ = scan_.size() - z_.avail_out;
            ended_ = rc == Z_STREAM_END;
            if (filled_ == scan_.size() && !RowDone(reason)) return false;
        }
        return true;
    }
    bool Complete() const { return row_ == image_.height; }

private:
    bool RowDone(std::string &reason) {
        uint8_t *row = scan_.data() + 1;
        if (!Unfilter(scan_[0], row, above_.data(), size_)) {
            reason = "a row of filter type " + std::to_string(scan_[0]) + ", which PNG has not";
            return false;
        }
        // Kept after unfiltering, as the next row's filter refers to real values, not filtered
        // ones.
        std::memcpy(above_.data(), row, size_);
        uint8_t *out = image_.indexes.data() + static_cast<size_t>(row_) * image_.width;
        if (depth_ == 8) {
            std::memcpy(out, row, image_.width);
        } else {
            const unsigned perByte = 8 / depth_;
            const unsigned mask = (1u << depth_) - 1;
            for (uint32_t x = 0; x < image_.width; ++x) {
                // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 is in byte 5 /
                // 4 = 1, shifted right by 8 - 2 * (1 + 1) = 4.
                out[x] = static_cast<uint8_t>((row[x / perByte] >> (8 - depth_ * (1 + x % perByte))) & mask);
            }
        }
        ++row_;
        filled_ = 0;
        return true;
    }

    // Members are initialised in the order declared here, and scan_ and above_ are sized from
    // size_, so size_ has to stay ahead of them.
    IndexedImage &image_;
    int depth_;
    size_t size_;
    std::vector<uint8_t> scan_;   // the filter byte, then the row
    std::vector<uint8_t> above_;  // the row before, unfiltered
    size_t filled_ = 0;
    uint32_t row_ = 0;
    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace

PaletteRead DecodePalettePng(const std::vector<uint8_t> &file, IndexedImage &image, std::string &reason) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 25 bytes are a whole IHDR chunk: length, type, 13 bytes of data and CRC. With them present,
    // the header fields below can be read without further size checks.
    if (file.size() < 8 + 25 || std::memcmp(file.data(), signature, 8) != 0) return PaletteRead::NotPalette;
    const uint8_t *ihdr = file.data() + 8;
    if (BigEndian(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return PaletteRead::NotPalette;
    const uint8_t *head = ihdr + 8;
    // stb_image calls a PNG of no pixels corrupt, whatever its colours.
    if (BigEndian(head) == 0 || BigEndian(head + 4) == 0) {
        reason = NoPixels(BigEndian(head), BigEndian(head + 4));
        return PaletteRead::Failed;
    }
    const int depth = head[8];
    // Colour type 3 is the palette type; the three bytes after it are compression, filter method
    // and interlacing. Anything else is left to the caller's other decoder, with image still
    // untouched.
    if (head[9] != 3 || (depth != 1 && depth != 2 && depth != 4 && depth != 8) || head[10] != 0 || head[11] != 0 ||
        head[12] != 0) {
        return PaletteRead::NotPalette;
    }
    const auto failed = [&reason](const std::string &why) {
        reason = why;
        return PaletteRead::Failed;
    };
    image.width = BigEndian(head);
    image.height = BigEndian(head + 4);
    // A GIF page is at most 65535 pixels either way; larger is refused
    // before room is made for it.
    if (image.width > 65535 || image.height > 65535) {
        return failed(std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " pixels is larger than a GIF page holds (65535 x 65535)");
    }
    try {
        image.indexes.assign(static_cast<size_t>(image.width) * image.height, 0);
    } catch (const std::bad_alloc &) {
        return failed("not enough memory for its pixels");
    }
    Rows rows(image, depth);
    bool ended = false;
    // Starts at IHDR again, so that its CRC is checked like that of the chunks after it.
    for (size_t at = 8; !ended;) {
        // at never passes the file's end, since the length test below admits a chunk only if it
        // fits whole. Comparing by subtraction keeps a huge stated length from overflowing a sum.
        if (file.size() - at < 12) return failed("the PNG ends inside a chunk");
        const uint32_t length = BigEndian(&file[at]);
        const uint8_t *type = &file[at + 4];
        if (length > file.size() - at - 12) return failed("the PNG ends inside a chunk");
        const uint8_t *data = type + 4;
        const uint32_t crc = BigEndian(data + length);
        // The CRC covers the type and the data, not the length field.
        if (crc32(crc32(0, nullptr, 0), type, 4 + length) != crc) {
            return failed("the CRC of its " + std::string(reinterpret_cast<const char *>(type), 4) +
                          " chunk does not match");
        }
        at += 12 + size_t{length};
        if (std::memcmp(type, "PLTE", 4) == 0) {
            // A palette already present is refused as well, so image has to come in with an empty
            // one.
            if (length == 0 || length % 3 != 0 || length > 3 * 256 || !image.palette.empty()) {
                return failed("its palette is not 1 to 256 colours");
            }
            image.palette.assign(data, data + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // A tRNS with entries ahead of PLTE fails here too, because the palette then counts 0
            // entries.
            if (length > image.palette.size() / 3) return failed("its tRNS chunk is longer than its palette");
            image.alpha.assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (image.palette.empty()) return failed("its image data comes before a palette");
            if (!rows.Feed(data, length, reason)) return PaletteRead::Failed;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (std::memcmp(type, "IHDR", 4) != 0 && (type[0] & 0x20) == 0) {
            // A critical chunk it does not know changes what the pixels mean.
            return failed("a chunk " + std::string(reinterpret_cast<const char *>(type), 4) + " it does not know");
        }
    }
    // Can be judged only after IEND, when no further IDAT chunk can bring the rows still due.
    if (!rows.Complete()) return failed("its image data ends before its last row");
    const size_t entries = image.palette.size() / 3;
    for (const uint8_t index : image.indexes) {
        // The packed bits can hold more than the palette has: at depth 4 with 10 colours, an index
        // of 12 is possible and refused.
        if (index >= entries) return failed("a pixel names index " + std::to_string(index) + " past its palette");
    }
    return PaletteRead::Read;
}
