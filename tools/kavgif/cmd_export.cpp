// kavgif export IN.gif PAGE OUT.png, kavgif export IN.gif all DIR: pages as
// 8-bit RGB PNG files, decoded by the host's LZW codec from the bytes and
// tags the driver hands out, coloured through the page's colour map.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "abi/hosttags.h"
#include "commands.h"
#include "gifpages.h"
#include "hostdoc.h"
#include "lzw/lzw.h"
#include "hostfiles.h"
#include "outputfile.h"
#include "pictures.h"

namespace {

// The colour of each index: the colour map's entry, 16-bit values narrowed
// to bytes; without a colour map the grey level the photometric value
// gives (0 white is zero, 1 black is zero, otherwise the index itself).
std::vector<uint8_t> Palette(const std::vector<uint16_t> &colorMap, int bits, int32_t photometric) {
    std::vector<uint8_t> rgb(3 * 256, 0);  // an index past the map shows black
    const size_t entries = colorMap.size() / 3;
    if (entries > 0) {
        for (size_t k = 0; k < entries && k < 256; ++k) {
            for (size_t c = 0; c < 3; ++c) rgb[3 * k + c] = static_cast<uint8_t>(colorMap[c * entries + k] >> 8);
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

// One page to OUT. 0, or 1 after the reason was printed; a page whose data
// does not decode to its end is written as far as it decoded, and is 1.
int ExportPage(const HostDocument &doc, const char *in, int32_t pageNumber, const std::string &out) {
    HostPage page(doc, pageNumber, 0);
    if (page.Opened() != 0) return ReportFailure(in, "cannot open a page", page.Opened());
    TagList *tags = page.Tags();
    const int32_t bits = TagValueOr(tags, TagBitsPerSample, 0);
    const int32_t width = TagValueOr(tags, TagImageWidth, 0);
    const int32_t height = TagValueOr(tags, TagImageLength, 0);
    const int32_t photometric = TagValueOr(tags, TagPhotometric, PhotometricPalette);
    const bool interlaced = TagValueOr(tags, TagCompression, CompressionLzw) == CompressionLzwInterlaced;
    if (bits < 1 || bits > 8 || width < 1 || height < 1 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "kavgif: %s: page %d: %d x %d pixels of %d bits per sample: no picture to export\n", in,
                     pageNumber, width, height, bits);
        return 1;
    }
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> data;
    int rc = ReadColorMap(tags, colorMap);
    if (rc == 0) rc = page.ReadAll(data);
    if (rc != 0) return ReportFailure(in, "cannot read a page", rc);

    LzwPicture picture(LzwCodeSizeForBits(bits), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       interlaced);
    picture.Feed(data.data(), data.size());
    const LzwStatus status = picture.Finish();
    const std::vector<uint8_t> palette = Palette(colorMap, bits, photometric);
    std::vector<uint8_t> rgb(3 * picture.Pixels().size());
    for (size_t k = 0; k < picture.Pixels().size(); ++k) std::memcpy(&rgb[3 * k], &palette[3 * picture.Pixels()[k]], 3);

    std::vector<uint8_t> png;
    std::string reason;
    if (!EncodePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgb, png, reason) ||
        !WriteWholeFile(out.c_str(), png, reason)) {
        std::fprintf(stderr, "kavgif: %s: cannot write the file: %s\n", out.c_str(), reason.c_str());
        return 1;
    }
    if (status != LzwStatus::Ok) {
        std::fprintf(stderr, "kavgif: %s: page %d is damaged: %s; %llu of %llu pixels decoded, written to %s\n", in,
                     pageNumber, LzwStatusText(status), static_cast<unsigned long long>(picture.PixelsDecoded()),
                     static_cast<unsigned long long>(picture.Pixels().size()), out.c_str());
        return 1;
    }
    std::fprintf(ReportStream(out.c_str()), "%s: page %d: %d x %d written to %s\n", in, pageNumber, width, height,
                 out.c_str());
    return 0;
}

std::string PageFileName(const std::filesystem::path &dir, int32_t pageNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", pageNumber);
    return (dir / name).string();
}

}  // namespace

int CommandExport(const LoadedDriver &driver, const Arguments &args) {
    const char *in = args.operands[0];
    const char *which = args.operands[1];
    const char *out = args.operands[2];
    const bool all = std::strcmp(which, "all") == 0;
    const int32_t pageNumber = all ? 0 : ParsePageNumber(which);
    if (!all && pageNumber == 0) {
        std::fprintf(stderr, "kavgif: %s is neither a page number (1, 2, ...) nor all\n", which);
        return 2;
    }
    if (all && IsStandardStream(out)) {
        std::fprintf(stderr, "kavgif: export all writes a directory of files, not standard output\n");
        return 2;
    }
    HostDocument doc(driver);
    const int rc = doc.OpenForReading(in);
    if (rc != 0) return ReportOpenFailure(in, "cannot open", rc);
    const int32_t pages = doc.PageCount();
    if (!all) {
        if (pageNumber > pages) {
            std::fprintf(stderr, "kavgif: %s: has %d page(s), no page %d\n", in, pages, pageNumber);
            NoteStream(doc, in);
            return 1;
        }
        return ExportPage(doc, in, pageNumber, out) | NoteStream(doc, in);
    }
    const std::filesystem::path dir(out);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "kavgif: %s: cannot make the directory: %s\n", out,
                     error ? error.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    int result = 0;
    for (int32_t k = 1; k <= pages; ++k) result |= ExportPage(doc, in, k, PageFileName(dir, k));
    return result | NoteStream(doc, in);
}
