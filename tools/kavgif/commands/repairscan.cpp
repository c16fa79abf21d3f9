#include "commands/repairscan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "abi/gifformat.h"
#include "lzw/lzw.h"

namespace {

constexpr size_t None = static_cast<size_t>(-1);

struct Screen {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t background = 0;
};

uint32_t Word(const std::vector<uint8_t> &b, size_t at) { return GifRead16(&b[at]); }

size_t TableBytes(uint8_t packed) {
    return (packed & GifPackedTable) ? GifColorTableBytes((packed & GifPackedTableSize) + 1) : 0;
}

// The end of the sub-block chain starting at `at` (right after its
// terminator), or None when the file ends first.
size_t ChainEnd(const std::vector<uint8_t> &b, size_t at) {
    while (at < b.size()) {
        const size_t length = b[at];
        if (length == 0) return at + 1;
        at += 1 + length;
    }
    return None;
}

// An extension block at `at`: its end, or None when its chain runs past the
// file. `strict` (a place to pick up again at) takes only the labels GIF
// defines, their first sub-block of the size they have.
size_t ExtensionEnd(const std::vector<uint8_t> &b, size_t at, bool strict) {
    if (at + 2 >= b.size()) return None;
    if (strict) {
        const uint8_t label = b[at + 1];
        const uint8_t first = b[at + 2];
        const bool sane = (label == GifLabelGraphicControl && first == 4) ||
                          (label == GifLabelApplication && first == 11) ||
                          (label == GifLabelPlainText && first == 12) || (label == GifLabelComment && first > 0);
        if (!sane) return None;
    }
    return ChainEnd(b, at + 2);
}

struct Image {
    size_t begin = 0;
    size_t dataStart = 0;  // the code size byte
    size_t end = None;     // right after its terminator; None: cut
    // Right after the sub-block its last pixel is in, or the file's end
    // inside it: a false length byte after it, or a cut, breaks the chain,
    // not the image.
    size_t decodedEnd = None;
    size_t lastBlock = None;  // that sub-block's length byte
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
    int codeSize = 0;
    LzwStatus status = LzwStatus::Unusable;
    uint64_t pixels = 0;
    uint64_t Area() const { return uint64_t{width} * height; }
    bool Whole() const {
        return Area() == 0 ? end != None : status == LzwStatus::Ok && (end != None || decodedEnd != None);
    }
};

void CountRow(void *, uint32_t, const uint8_t *, uint32_t) {}

struct PictureSink {
    uint8_t *pixels;
    uint32_t width;
    uint32_t height;
    bool interlaced;
};

void PutRow(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
    auto *sink = static_cast<PictureSink *>(context);
    const uint32_t to = sink->interlaced ? LzwInterlacedRow(row, sink->height) : row;
    if (to >= sink->height) return;
    std::memcpy(sink->pixels + static_cast<size_t>(to) * sink->width, pixels, std::min(count, sink->width));
}

// Feeds the image's sub-blocks to a decoder whose rows go to `sink`;
// returns the end of the chain (None: cut) and the decoder's outcome.
size_t Decode(const std::vector<uint8_t> &b, Image &im, LzwRowSink sink, void *context) {
    auto decoder = std::make_unique<LzwDecoder>(im.codeSize, im.width, im.height, sink, context);
    size_t at = im.dataStart + 1;
    size_t end = None;
    while (at < b.size()) {
        const size_t length = b[at];
        if (length == 0) {
            end = at + 1;
            break;
        }
        const size_t have = std::min(length, b.size() - at - 1);
        if (!decoder->Ended()) {
            decoder->Feed(b.data() + at + 1, have);
            if (decoder->Ended()) {
                im.decodedEnd = at + 1 + have;
                im.lastBlock = at;
            }
        }
        at += 1 + length;
    }
    im.status = decoder->Finish();
    im.pixels = decoder->PixelsDecoded();
    return end;
}

// The image at `at`, its pixels counted. False when the descriptor, its
// table or its code size byte is not all in the file; `inside` (a place to
// pick up again at) also asks it to lie inside the screen.
bool ReadImage(const std::vector<uint8_t> &b, size_t at, const Screen *inside, Image &im) {
    im = Image();
    im.begin = at;
    if (at + 10 > b.size()) return false;
    im.width = Word(b, at + 5);
    im.height = Word(b, at + 7);
    const uint8_t packed = b[at + 9];
    im.interlaced = (packed & GifPackedInterlaced) != 0;
    im.dataStart = at + 10 + TableBytes(packed);
    if (im.dataStart >= b.size()) return false;
    im.codeSize = b[im.dataStart];
    if (inside && (im.width == 0 || im.height == 0 || Word(b, at + 1) + im.width > inside->width ||
                   Word(b, at + 3) + im.height > inside->height || im.codeSize < LzwMinCodeSize ||
                   im.codeSize > LzwMaxCodeSize))
        return false;
    if (im.codeSize < LzwMinCodeSize || im.codeSize > LzwMaxCodeSize) {
        im.end = ChainEnd(b, im.dataStart + 1);
        return true;
    }
    im.end = Decode(b, im, CountRow, nullptr);
    return true;
}

class Walk {
public:
    Walk(const std::vector<uint8_t> &bytes, bool partial, uint64_t rebuildLimit, const ResyncCheck &check)
        : b_(bytes), partial_(partial), rebuildLimit_(rebuildLimit), check_(check) {}

    RepairScan Run();

private:
    struct Piece {
        size_t begin;
        size_t end;
        uint8_t label;
    };

    void Emit(size_t begin, size_t end);
    void EmitPending();
    void DropPending();
    bool Rebuild(Image &im);
    void NotWhole(Image &im, bool firstImage);
    bool Candidate(size_t at) const;
    bool Resync(size_t from, size_t &p, size_t before = None);

    const std::vector<uint8_t> &b_;
    bool partial_;
    uint64_t rebuildLimit_;  // the most pixels of a partial image held at once to rebuild it
    const ResyncCheck &check_;
    Screen screen_;
    RepairScan r_;
    std::vector<Piece> pending_;  // extensions read since the last image
    size_t floor_ = 0;            // a place to pick up again lies past this
};

void Walk::Emit(size_t begin, size_t end) {
    if (begin != r_.keptEnd) r_.prefix = false;
    r_.out.insert(r_.out.end(), b_.begin() + static_cast<ptrdiff_t>(begin), b_.begin() + static_cast<ptrdiff_t>(end));
    r_.keptEnd = end;
}

void Walk::EmitPending() {
    for (const Piece &piece : pending_) Emit(piece.begin, piece.end);
    pending_.clear();
}

// What told of an image left out goes with it; a comment or an
// application block (a loop count) stays for the images after it.
void Walk::DropPending() {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [](const Piece &p) {
                                      return p.label == GifLabelGraphicControl || p.label == GifLabelPlainText;
                                  }),
                   pending_.end());
}

bool Walk::Rebuild(Image &im) {
    const uint64_t area = im.Area();
    if (im.pixels == 0 || area > rebuildLimit_) return false;
    uint32_t fill = screen_.background;
    for (const Piece &piece : pending_) {
        if (piece.label == GifLabelGraphicControl && piece.begin + 6 < piece.end && (b_[piece.begin + 3] & 1))
            fill = b_[piece.begin + 6];
    }
    if (fill >= (1u << im.codeSize)) fill = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> lzw;
    try {
        pixels.assign(static_cast<size_t>(area), static_cast<uint8_t>(fill));
        PictureSink sink{pixels.data(), im.width, im.height, im.interlaced};
        Image again = im;
        Decode(b_, again, PutRow, &sink);
        LzwEncoder encoder(im.codeSize, lzw);
        if (!encoder.Put(pixels.data(), pixels.size()) || !encoder.Finish()) return false;
        EmitPending();
        r_.prefix = false;
        const size_t at = r_.out.size();
        r_.out.insert(r_.out.end(), b_.begin() + static_cast<ptrdiff_t>(im.begin),
                      b_.begin() + static_cast<ptrdiff_t>(im.dataStart + 1));
        r_.out[at + 9] &= static_cast<uint8_t>(~GifPackedInterlaced);  // rows now in picture order
        for (size_t k = 0; k < lzw.size(); k += 255) {
            const size_t n = std::min<size_t>(255, lzw.size() - k);
            r_.out.push_back(static_cast<uint8_t>(n));
            r_.out.insert(r_.out.end(), lzw.begin() + static_cast<ptrdiff_t>(k),
                          lzw.begin() + static_cast<ptrdiff_t>(k + n));
        }
        r_.out.push_back(0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void Walk::NotWhole(Image &im, bool firstImage) {
    r_.breaks.push_back(im.begin);
    if (firstImage && im.end == None) {
        r_.cutInFirstImage = true;
        r_.firstImagePixels = im.pixels;
        r_.firstImageArea = im.Area();
    }
    if (partial_ && Rebuild(im)) {
        ++r_.partialImages;
        return;
    }
    ++r_.droppedImages;
    DropPending();
}

// A block that starts a stream of its own: extensions of the labels GIF
// defines, then an image inside the screen whose pixels are all there.
bool Walk::Candidate(size_t at) const {
    for (int blocks = 0; blocks < 16 && at < b_.size(); ++blocks) {
        if (b_[at] == GifImageSeparator) {
            Image im;
            return ReadImage(b_, at, &screen_, im) && im.end != None && im.Whole();
        }
        if (b_[at] != GifExtensionIntroducer) return false;
        at = ExtensionEnd(b_, at, true);
        if (at == None) return false;
    }
    return false;
}

// The first place from `from` on (and before `before`) where the walk
// picks up again, into `p`.
bool Walk::Resync(size_t from, size_t &p, size_t before) {
    for (size_t at = std::max(from, floor_); at < std::min(before, b_.size()); ++at) {
        if (b_[at] != GifImageSeparator && b_[at] != GifExtensionIntroducer) continue;
        if (!Candidate(at)) continue;
        if (check_) {
            std::vector<uint8_t> stream(b_.begin(), b_.begin() + static_cast<ptrdiff_t>(r_.headEnd));
            stream.insert(stream.end(), b_.begin() + static_cast<ptrdiff_t>(at), b_.end());
            if (!check_(stream)) continue;
        }
        r_.resumes.push_back(at);
        floor_ = at + 1;
        p = at;
        return true;
    }
    return false;
}

RepairScan Walk::Run() {
    const size_t n = b_.size();
    if (n < 13 || std::memcmp(b_.data(), "GIF", 3) != 0) return r_;
    screen_.width = Word(b_, 6);
    screen_.height = Word(b_, 8);
    screen_.background = b_[11];
    r_.headEnd = 13 + TableBytes(b_[10]);
    if (r_.headEnd > n) return r_;
    r_.headerWhole = true;
    r_.out.assign(b_.begin(), b_.begin() + static_cast<ptrdiff_t>(r_.headEnd));
    r_.keptEnd = r_.headEnd;
    floor_ = r_.headEnd;

    bool seenImage = false;
    size_t lastImageData = None;  // the data of the image right before p, whose chain may hide blocks
    size_t p = r_.headEnd;
    for (;;) {
        if (p >= n) {
            r_.breaks.push_back(n);
            break;
        }
        const uint8_t block = b_[p];
        if (block == GifTrailer) {
            // After damage, a trailer may be a data byte the walk landed on.
            if (!r_.breaks.empty() && p + 1 < n && Resync(p + 1, p)) continue;
            r_.trailer = true;
            break;
        }
        if (block == GifExtensionIntroducer) {
            const size_t end = ExtensionEnd(b_, p, false);
            if (end != None) {
                pending_.push_back({p, end, b_[p + 1]});
                p = end;
                lastImageData = None;
                continue;
            }
            r_.breaks.push_back(p);
            DropPending();
            if (!Resync(p + 1, p)) break;
            continue;
        }
        if (block == GifImageSeparator) {
            Image im;
            const bool firstImage = !seenImage;
            seenImage = true;
            if (!ReadImage(b_, p, nullptr, im)) {
                im.end = None;
                NotWhole(im, firstImage);
                if (!Resync(p + 1, p)) break;
                continue;
            }
            if (im.Whole()) {
                EmitPending();
                ++r_.wholeImages;
                if (im.end != None) {
                    Emit(p, im.end);
                    lastImageData = im.dataStart;
                    p = im.end;
                    continue;
                }
                // Its data up to its last pixel, and a terminator of its own;
                // a sub-block the file ends in says how much of it is there.
                Emit(p, im.decodedEnd);
                r_.out[r_.out.size() - (im.decodedEnd - im.lastBlock)] =
                    static_cast<uint8_t>(im.decodedEnd - im.lastBlock - 1);
                r_.out.push_back(0);
                r_.prefix = false;
                // That sub-block's length may be the false one: what it
                // covers past the image's end may be the next blocks.
                r_.breaks.push_back(im.lastBlock);
                if (!Resync(im.lastBlock + 1, p)) break;
                continue;
            }
            NotWhole(im, firstImage);
            if (im.end != None) {
                // A false length byte may have run the chain over the
                // images after it.
                if (Resync(im.dataStart + 1, p, im.end)) continue;
                lastImageData = im.dataStart;
                p = im.end;
                continue;
            }
            if (!Resync(im.dataStart + 1, p)) break;
            continue;
        }
        r_.breaks.push_back(p);
        DropPending();
        if (!Resync(lastImageData != None ? lastImageData + 1 : p + 1, p)) break;
        lastImageData = None;
    }
    r_.out.push_back(GifTrailer);
    return r_;
}

}  // namespace

RepairScan ScanForRepair(const std::vector<uint8_t> &bytes, bool partial, uint64_t rebuildLimit,
                         const ResyncCheck &check) {
    return Walk(bytes, partial, rebuildLimit, check).Run();
}

std::string FirstImageCutNote(const std::vector<uint8_t> &bytes) {
    const RepairScan scan = ScanForRepair(bytes, false, 0, nullptr);
    if (!scan.cutInFirstImage) return {};
    return "the file ends inside its first image, at byte " + std::to_string(bytes.size()) + " (" +
           std::to_string(scan.firstImagePixels) + " of its " + std::to_string(scan.firstImageArea) +
           " pixels there); `kavgif repair --partial` keeps what there is of it";
}
