// Everything of a written GIF file around the data sub-blocks: header,
// colour tables, image descriptors and code size bytes, and the header
// rewritten as pages are closed.
#include "gif/writer.h"

#include <cstring>

#include "doc/transfer.h"
#include "abi/gifformat.h"

namespace {

constexpr int32_t MaxColorMapValues = GifMaxColorTableBytes;  // a value per table byte

int32_t ColorMapCount(Tag *colorMap) {
    int32_t count = 0;
    if (TagGetCount(colorMap, &count) != 0) return 0;
    return count;
}

bool Fits16(int32_t value) { return value >= 0 && value <= 0xFFFF; }
bool BitsUsable(int32_t bits) { return bits >= 1 && bits <= 8; }

int32_t WriteAll(GifDocument *doc, const void *data, uint32_t n) {
    const int32_t rc = GifWriteBytes(doc, data, n);
    return rc < 0 ? GifRecordError(doc, rc) : 0;
}

// Descriptor, the local table when there is one, code size byte.
int32_t WriteImageStart(GifDocument *doc, const WriteImage &image, uint8_t packed,
                        const uint8_t *localTable) {
    uint8_t descriptor[GifImageDescriptorSize];
    GifImageDescriptor{static_cast<uint16_t>(image.left), static_cast<uint16_t>(image.top),
                       static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), packed}
        .Store(descriptor);
    const uint8_t codeSize = static_cast<uint8_t>(GifCodeSizeFor(image.bits));
    int32_t rc = WriteAll(doc, descriptor, sizeof descriptor);
    if (rc == 0 && localTable) rc = WriteAll(doc, localTable, GifColorTableBytes(image.bits));
    if (rc == 0) rc = WriteAll(doc, &codeSize, 1);
    return rc;
}

void FillFromColorMap(uint8_t *area, Tag *colorMap) {
    const int32_t count = ColorMapCount(colorMap);
    if (count % 3 != 0 || count > MaxColorMapValues) return;
    const int m = count / 3;
    for (int component = 0; component < 3; ++component) {
        for (int k = 0; k < m; ++k) {
            uint16_t value = 0;
            TagGetValues(colorMap, component * m + k, TagTypeShort, 1, &value);
            area[3 * k + component] = static_cast<uint8_t>(value >> 8);
        }
    }
}

}  // namespace

// A page whose sizes GIF cannot hold is refused before anything is written
// rather than written corrupt.
int32_t GifCheckWriteImage(GifDocument *doc, const WriteImage &image) {
    const bool fits = BitsUsable(image.bits) && Fits16(image.left) && Fits16(image.top) &&
                      Fits16(image.width) && Fits16(image.height) &&
                      (image.photometric != PhotometricPalette || ColorMapCount(image.colorMap) <= MaxColorMapValues);
    return fits ? 0 : GifRecordError(doc, KavErrNotGif);
}

void GifBuildPalette(uint8_t *area, int bits, int32_t photometric, Tag *colorMap) {
    std::memset(area, 0, ColorTableAreaSize);
    if (!BitsUsable(bits)) return;
    const int n = 1 << bits;
    if (photometric == PhotometricWhiteIsZero || photometric == PhotometricBlackIsZero) {
        for (int k = 0; k < n; ++k) {
            const int level = 255 * k / (n - 1);
            std::memset(area + 3 * k, photometric == PhotometricWhiteIsZero ? 255 - level : level, 3);
        }
    } else if (photometric == PhotometricPalette) {
        FillFromColorMap(area, colorMap);
    }
}

int32_t GifWriteFirstDescriptor(GifDocument *doc, const WriteImage &image, int32_t &dataStart) {
    uint8_t *header = doc->header;
    // A global table of the image's colours, and a colour resolution to match.
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(header);
    screen.packed = GifTablePacked(image.bits);
    screen.SetResolutionBits(image.bits);
    screen.width = static_cast<uint16_t>(image.width);
    screen.height = static_cast<uint16_t>(image.height);
    screen.Store(header);
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, image.bits, image.photometric, image.colorMap);
    const uint32_t tableBytes = GifColorTableBytes(image.bits);
    std::memcpy(header + HeaderColorTableOffset, area, tableBytes);

    if (!GifSeekTo(doc, 0)) return GifRecordError(doc, KavErrSeek);
    int32_t rc = WriteAll(doc, header, GifHeaderSize);
    if (rc == 0) rc = WriteAll(doc, header + HeaderColorTableOffset, tableBytes);
    if (rc != 0) return rc;
    PageStartOf(doc, 1) = doc->filePos;
    // The global table serves the first image: no local one. A new file
    // holds no page to keep readable, so its separator goes first.
    rc = WriteAll(doc, &GifImageSeparator, 1);
    if (rc == 0) rc = WriteImageStart(doc, image, 0, nullptr);
    if (rc != 0) return rc;
    dataStart = doc->filePos;
    doc->headerValid = 1;
    return 0;
}

int32_t GifWriteNextDescriptor(GifDocument *doc, int32_t pageStart, const WriteImage &image,
                               int32_t &dataStart) {
    const uint8_t packed = GifTablePacked(image.bits);
    uint8_t area[ColorTableAreaSize];
    GifBuildPalette(area, image.bits, image.photometric, image.colorMap);
    // The separator's byte at pageStart is left as it is, the trailer of the
    // file before the page: it is written last, when the page is finished.
    // A trailer known beyond it is about to be written over.
    if (doc->trailerAt > pageStart) doc->trailerAt = -1;
    if (!GifSeekTo(doc, pageStart + 1)) {
        GifRecordError(doc, KavErrSeek);
        return -1;
    }
    const int32_t rc = WriteImageStart(doc, image, packed, area);
    if (rc != 0) return rc;
    dataStart = doc->filePos;
    return 0;
}

int32_t GifEndFileAt(GifDocument *doc, int32_t offset) {
    if (!GifSeekTo(doc, offset)) {
        GifRecordError(doc, KavErrSeek);
        return -1;
    }
    const int32_t rc = WriteAll(doc, &GifTrailer, 1);
    if (rc == 0) doc->trailerAt = offset;
    return rc;
}

int32_t GifGrowScreen(GifDocument *doc, int32_t bits, int32_t width, int32_t height) {
    // Tags changed after the data was written may no longer fit a header.
    if (!BitsUsable(bits) || !Fits16(width) || !Fits16(height)) return GifRecordError(doc, KavErrNotGif);
    GifScreenDescriptor screen = GifScreenDescriptor::Parse(doc->header);
    screen.SetResolutionBits(bits);
    if (width > screen.width) screen.width = static_cast<uint16_t>(width);
    if (height > screen.height) screen.height = static_cast<uint16_t>(height);
    screen.Store(doc->header);
    return GifRewriteHeader(doc);
}

int32_t GifRewriteHeader(GifDocument *doc) {
    if (!GifSeekTo(doc, 0)) return GifRecordError(doc, KavErrSeek);
    const uint8_t *header = doc->header;
    const GifColorTable global = GifScreenDescriptor::Parse(header).Table();
    int32_t rc = WriteAll(doc, header, GifHeaderSize);
    if (rc == 0 && global.present) rc = WriteAll(doc, header + HeaderColorTableOffset, global.Bytes());
    if (rc != 0) return rc;
    // Page 1 of a file the driver wrote begins right after the header; in an
    // opened file it may begin behind extension blocks, where the scan found it.
    if (doc->creating) PageStartOf(doc, 1) = doc->filePos;
    return 0;
}
