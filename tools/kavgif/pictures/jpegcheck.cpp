// The tables of a JPEG, checked before stb_image builds and uses them: its
// Huffman builder writes a table's code lengths into room for 256 codes
// whatever the counts say, and it decodes a scan with whatever memory a
// table never defined holds. The walk over the segments goes where
// stb_image's does (the same markers, lengths, fill bytes and padding), so
// every table it would build or use is seen here first; where it would stop
// with an error of its own, so does the walk.
#include "pictures/pictures.h"

namespace {

class JpegWalk {
public:
    JpegWalk(const std::vector<uint8_t> &file, std::string &reason) : file_(file), reason_(reason) {}

    // True when no table it reaches is unsafe to build.
    bool Check() {
        size_t at = 0;
        if (!Marker(at, marker_) || marker_ != 0xD8) return true;  // not a JPEG
        bool frame = false;
        for (;;) {
            // Before the frame header, bytes between segments are skipped
            // up to the next 0xFF; after it, a marker must follow at once.
            if (!frame) {
                while (at < file_.size() && file_[at] != 0xFF) ++at;
            }
            if (!Marker(at, marker_)) return true;
            const uint8_t m = marker_;
            if (m == 0xD9) return true;  // the end of the image
            const bool known = (m >= 0xE0 && m <= 0xEF) || m == 0xFE || m == 0xDB || m == 0xDD || m == 0xC4 ||
                               (!frame && (m == 0xC0 || m == 0xC1 || m == 0xC2)) ||
                               (frame && (m == 0xDA || m == 0xDC));
            // Any other marker ends stb_image's reading with an error.
            if (!known) return true;
            const size_t length = (size_t{Byte(at)} << 8) | Byte(at + 1);
            if (length < 2) return true;
            if (m == 0xC4 && !Tables(at + 2, length - 2)) return false;
            if (m == 0xDB && !Quantisation(at + 2, length - 2)) return true;
            if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
                // A height of 0 is one a later marker gives, which
                // stb_image says it does not take; a width of 0 is none.
                const uint32_t height = (uint32_t{Byte(at + 3)} << 8) | Byte(at + 4);
                const uint32_t width = (uint32_t{Byte(at + 5)} << 8) | Byte(at + 6);
                if (height != 0 && width == 0) return Refuse(NoPixels(width, height));
                if (!Frame(at + 2, m == 0xC2)) return true;
                frame = true;
            }
            if (m == 0xDA) {
                bool stops = false;
                if (!Scan(at + 2, stops)) return false;
                if (stops) return true;
            }
            at += length;
            if (m == 0xDA) at = PastEntropyData(at);
        }
    }

private:
    // The byte at `at`; 0 past the end, as stb_image reads there.
    uint8_t Byte(size_t at) const { return at < file_.size() ? file_[at] : 0; }

    // A marker at `at`: 0xFF, any fill bytes of 0xFF, the marker's code.
    bool Marker(size_t &at, uint8_t &code) const {
        if (at >= file_.size() || file_[at] != 0xFF) return false;
        while (at < file_.size() && file_[at] == 0xFF) ++at;
        if (at == file_.size()) return false;
        code = file_[at++];
        return true;
    }

    // The position of the marker that ends a scan's coded data: the first
    // 0xFF (after fill bytes) followed by neither a stuffed 0 nor a restart
    // marker.
    size_t PastEntropyData(size_t at) const {
        while (at < file_.size()) {
            if (file_[at] != 0xFF) {
                ++at;
                continue;
            }
            size_t next = at;
            while (next < file_.size() && file_[next] == 0xFF) ++next;
            if (next == file_.size()) return next;
            const uint8_t code = file_[next];
            if (code != 0 && (code < 0xD0 || code > 0xD7)) return at;
            at = next + 1;
        }
        return at;
    }

    bool Refuse(const std::string &why) {
        reason_ = why;
        return false;
    }

    // The tables of one segment of `left` bytes from `at`, read as
    // stb_image reads them: a class and number, 16 counts, the values.
    bool Tables(size_t at, size_t left) {
        while (left > 0) {
            const uint8_t head = Byte(at);
            if ((head >> 4) > 1 || (head & 15) > 3) return true;  // refused by stb_image itself
            unsigned counts[16];
            unsigned codes = 0;
            for (int k = 0; k < 16; ++k) codes += counts[k] = Byte(at + 1 + k);
            if (codes > 256) {
                return Refuse("a Huffman table of " + std::to_string(codes) + " codes (a JPEG table holds 256)");
            }
            // Codes of each length follow those of the length before, one
            // bit longer: more than the length's bits give is no code.
            uint32_t code = 0;
            for (int bits = 1; bits <= 16; ++bits) {
                code += counts[bits - 1];
                if (code > (uint32_t{1} << bits)) {
                    return Refuse("a Huffman table with more codes of " + std::to_string(bits) +
                                  " bits than that many bits hold");
                }
                code <<= 1;
            }
            if (17 + size_t{codes} > left) return Refuse("a Huffman table runs past the end of its segment");
            huffman_[head >> 4][head & 15] = true;
            at += 17 + codes;
            left -= 17 + codes;
        }
        return true;
    }

    // The quantisation tables of a segment: which it defines. False where
    // stb_image would refuse one.
    bool Quantisation(size_t at, size_t left) {
        while (left > 0) {
            const uint8_t head = Byte(at);
            if ((head >> 4) > 1 || (head & 15) > 3) return false;
            quantisation_[head & 15] = true;
            const size_t size = (head >> 4) ? 129 : 65;
            if (size > left) return false;
            at += size;
            left -= size;
        }
        return true;
    }

    // The frame header's components: their identifiers and quantisation
    // tables. False where stb_image would refuse it.
    bool Frame(size_t at, bool progressive) {
        progressive_ = progressive;
        components_ = Byte(at + 5);
        if (components_ != 1 && components_ != 3 && components_ != 4) return false;
        for (unsigned k = 0; k < components_; ++k) {
            ids_[k] = Byte(at + 6 + 3 * k);
            tables_[k] = Byte(at + 8 + 3 * k);
            if (tables_[k] > 3) return false;
        }
        return true;
    }

    bool Undefined(const char *what, unsigned table) {
        return Refuse(std::string("a scan uses ") + what + " table " + std::to_string(table) +
                      ", which the file does not define before it");
    }

    // A scan header: every table its components are decoded with must be
    // defined by then. False, with the reason, where one is not; `stops`
    // where stb_image would refuse the header.
    bool Scan(size_t at, bool &stops) {
        const unsigned count = Byte(at);
        stops = count < 1 || count > 4 || count > components_;
        if (stops) return true;
        const uint8_t start = Byte(at + 1 + 2 * count);
        const uint8_t approximation = Byte(at + 3 + 2 * count);
        for (unsigned k = 0; k < count; ++k) {
            const uint8_t id = Byte(at + 1 + 2 * k);
            const uint8_t selectors = Byte(at + 2 + 2 * k);
            unsigned which = 0;
            while (which < components_ && ids_[which] != id) ++which;
            const unsigned dc = selectors >> 4, ac = selectors & 15;
            stops = which == components_ || dc > 3 || ac > 3;
            if (stops) return true;
            if (!quantisation_[tables_[which]]) return Undefined("quantisation", tables_[which]);
            // A progressive scan decodes DC first passes or AC passes; a
            // DC refinement reads bare bits.
            const bool usesDc = !progressive_ || (start == 0 && (approximation >> 4) == 0);
            const bool usesAc = !progressive_ || start != 0;
            if (usesDc && !huffman_[0][dc]) return Undefined("DC Huffman", dc);
            if (usesAc && !huffman_[1][ac]) return Undefined("AC Huffman", ac);
        }
        return true;
    }

    const std::vector<uint8_t> &file_;
    std::string &reason_;
    uint8_t marker_ = 0;
    bool huffman_[2][4] = {};     // DC and AC tables defined so far
    bool quantisation_[4] = {};   // quantisation tables defined so far
    bool progressive_ = false;
    unsigned components_ = 0;     // of the frame
    uint8_t ids_[4] = {};         // each component's identifier
    uint8_t tables_[4] = {};      // each component's quantisation table
};

}  // namespace

bool CheckJpegTables(const std::vector<uint8_t> &file, std::string &reason) {
    return JpegWalk(file, reason).Check();
}
