// How repair walks the blocks of a GIF file that breaks: every image whose
// pixels are all there is kept byte for byte with the blocks before it;
// after a broken block (a sub-block chain that a zero or a false length
// byte ends in the wrong place, a cut) the walk picks up again at the next
// block that checks out, so the images after the damage are kept too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whether the bytes from a candidate block on, behind the file's header and
// global table, make a stream the driver opens with at least one whole
// image. Given the header and the bytes; true to take the candidate.
using ResyncCheck = std::function<bool(const std::vector<uint8_t> &stream)>;

struct RepairScan {
    bool headerWhole = false;  // header, screen and global table all there
    size_t headEnd = 0;        // the offset right after them
    std::vector<uint8_t> out;  // the repaired file, trailer included (empty without headerWhole)
    int wholeImages = 0;       // kept byte for byte
    int partialImages = 0;     // kept with their missing pixels filled (only when asked)
    int droppedImages = 0;     // left out: their pixels are not all there
    bool trailer = false;      // the walk reached a trailer
    // Where a block was found broken, and where the walk picked up again.
    std::vector<size_t> breaks;
    std::vector<size_t> resumes;
    // The offset right after the last block kept byte for byte (the header
    // when none).
    size_t keptEnd = 0;
    // True when `out` is the file's first keptEnd bytes and a trailer.
    bool prefix = true;
    // The file ends inside its first image: at what byte, and how many of
    // its pixels are there.
    bool cutInFirstImage = false;
    uint64_t firstImagePixels = 0;
    uint64_t firstImageArea = 0;
    // Nothing was broken: every image whole, then the trailer.
    bool Whole() const { return breaks.empty() && droppedImages == 0 && partialImages == 0 && trailer; }
    int Kept() const { return wholeImages + partialImages; }
};

// Walks `bytes`. With `partial`, an image the damage cut is kept, the pixels
// it lacks set to its transparent index if it has one, else the screen's
// background, re-encoded (not interlaced). `check`, when given, must accept
// a place the walk picks up again at. An image is rebuilt only when its
// pixels, held at once, are at most `rebuildLimit` (the pixel budget's).
RepairScan ScanForRepair(const std::vector<uint8_t> &bytes, bool partial, uint64_t rebuildLimit,
                         const ResyncCheck &check);

// For a user: "the file ends inside its first image, at byte N (P of A
// pixels there)"; empty when it does not.
std::string FirstImageCutNote(const std::vector<uint8_t> &bytes);
